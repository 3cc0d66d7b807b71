#pragma once
// The program's one handler of page commands, handed to the shell at build time. The shell has
// already granted the call against the access tables; the handler routes it by name.
#include "shell/command_call.h"

namespace vexlo {

// Main thread (the shell calls it from the event loop). True when the name is one of the
// program's commands: a sync command has been answered, an async one has been moved into a task
// on the shell's runtime. False for any other name, `invoke` untouched; the shell then answers
// its own not-found error.
bool command_handler(shell::CommandCall& invoke);

}  // namespace vexlo
