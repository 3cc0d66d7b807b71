#pragma once
// The installer download slot that the update commands share, made empty at start-up.
#include "shell/application.h"

namespace vexlo {

// Main thread, in the start-up hook, before any command can run. Registers an empty download
// state as managed state unless one is already registered.
void register_download_state(shell::ApplicationHandle& app);

}  // namespace vexlo
