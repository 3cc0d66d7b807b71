#include "signin/signin_log.h"

#include <unistd.h>

#include "base/write_all.h"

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
  // One write() for the whole line; a pipe takes a line this short atomically. Only an
  // interrupted or short write goes round again.
  base::write_fully(STDERR_FILENO, line);
}

}  // namespace signin
