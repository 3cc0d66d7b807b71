#pragma once
// The end of the program once an installer has started: the installer must be able to replace the
// running program, so the program quits 0.9 s later, on its own thread.
#include <chrono>
#include <functional>

#include "shell/application.h"
#include "shell/result.h"

namespace vexlo {

// The steps of the installer-exit thread, injectable so that its logic can be tested without
// ending the test.
struct ExitSteps {
  std::function<void(std::chrono::milliseconds)> sleep;
  std::function<shell::Result<void>(int code)> request_exit;
  std::function<void()> release_windows;
  std::function<void(int code)> end_process;
};
inline constexpr std::chrono::milliseconds kExitDelay{900};

// Any thread (it is the body of the installer-exit thread). Sleeps 0.9 s, asks the event loop to
// end with status 0 and, when that request cannot be delivered, cleans up and ends the process
// with status 0 itself.
void delayed_exit_thread(const ExitSteps& steps);
// The same with the application's own steps.
void delayed_exit_thread(const shell::ApplicationHandle& app);
// Any thread. Starts delayed_exit_thread(app) on a new detached thread; a thread that cannot be
// created is fatal ("failed to spawn thread", status 101).
void start_delayed_exit(shell::ApplicationHandle app);

}  // namespace vexlo
