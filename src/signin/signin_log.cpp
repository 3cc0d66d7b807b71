#include "signin/signin_log.h"

#include <unistd.h>

#include <cerrno>

namespace signin {

std::string signin_log_line(std::string_view text) {
  std::string line;
  line.reserve(kSigninLogPrefix.size() + text.size() + 1);
  line.append(kSigninLogPrefix);
  line.append(text);
  line.push_back('\n');
  return line;
}

void signin_log(std::string_view text) {
  const std::string line = signin_log_line(text);
  const char* p = line.data();
  std::size_t left = line.size();
  // One write() for the whole line; a pipe takes a line this short atomically. Only an
  // interrupted or short write goes round again.
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace signin
