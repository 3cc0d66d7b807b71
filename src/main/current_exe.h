#pragma once
// The path of the running program, for starting another instance of it.
#include <string>

#include "shell/result.h"

namespace vexlo {

// Any thread. The target of /proc/self/exe; the operating system's message when it cannot be read.
shell::Result<std::string> current_exe();

}  // namespace vexlo
