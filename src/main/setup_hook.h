#pragma once
// The program's start-up hook: what happens once the event loop is ready, before any window.
#include <string>

#include "shell/application.h"
#include "shell/result.h"

namespace vexlo {

// What app_main hands the hook; fixed before the shell is built.
struct SetupHookState {
  std::string title;          // the main window's title
  std::string start_address;  // "the panel" for the whole run
};

// Main thread, once, from the shell when the loop is ready. In order: the download state, the
// sign-in start decision, window `main` (maximized, visible, 1280x800 to un-maximize to, at least
// 480x360) with its one initialization script, media capture, the permission policy (only for a
// start address beginning with "http"), and the sign-in watchers when shared sign-in is on.
// Answers the failure of building window `main`. A page address that begins with "http" but does
// not parse ends the process: "invalid start address", status 101.
shell::Result<void> setup_hook(const SetupHookState& state, shell::ApplicationHandle& app);

}  // namespace vexlo
