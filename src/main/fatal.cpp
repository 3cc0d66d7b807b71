#include "main/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "url/write_fully.h"

namespace vexlo {

void fatal(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  std::fflush(stdout);
  // One write, so the line is not interleaved with other threads' output.
  signin::write_fully(STDERR_FILENO, line);
  std::exit(kFatalExitStatus);
}

}  // namespace vexlo
