#include "main/fatal.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vexlo {

void fatal(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  std::fflush(stdout);
  // One write, so the line is not interleaved with other threads' output.
  const char* p = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    const ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  std::exit(kFatalExitStatus);
}

}  // namespace vexlo
