#pragma once
// Starting a program that lives on by itself: no shell in between, the standard streams shared
// with this process, nobody waiting for it to finish.
#include <string>
#include <vector>

#include "shell/result.h"

namespace vexlo {

// Any thread. Starts `program` with `arguments` (argument 0 is `program` itself), inheriting the
// environment and the standard streams. The child is reaped by a GLib child watch on the default
// main context when it ends, so it never stays a zombie; nothing else waits for it. Answers the
// operating system's message when the start fails, else the child's process id.
shell::Result<int> spawn_detached(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace vexlo
