#include "main/fatal.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/write_all.h"

namespace vexlo {

void fatal(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  std::fflush(stdout);
  // One write, so the line is not interleaved with other threads' output.
  base::write_fully(STDERR_FILENO, line);
  std::exit(kFatalExitStatus);
}

}  // namespace vexlo
