#include "main/delayed_exit.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "main/fatal.h"

namespace vexlo {

namespace {

[[noreturn]] void end_now(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

void delayed_exit_thread(const ExitSteps& steps) {
  steps.sleep(kExitDelay);
  if (steps.request_exit(0)) return;
  // The event loop is gone: nobody else will end the process.
  steps.release_windows();
  steps.end_process(0);
}

void delayed_exit_thread(const shell::ApplicationHandle& app) {
  try {
    delayed_exit_thread(ExitSteps{
        [](std::chrono::milliseconds delay) { std::this_thread::sleep_for(delay); },
        [&app](int code) { return app.request_exit(code); },
        [&app] { app.release_windows(); },
        [](int code) { end_now(code); },
    });
  } catch (...) {
    // The installer is running; the program must not outlive this thread's purpose.
    end_now(0);
  }
}

void start_delayed_exit(shell::ApplicationHandle app) {
  try {
    std::thread([app = std::move(app)] { delayed_exit_thread(app); }).detach();
  } catch (const std::system_error&) {
    fatal("failed to spawn thread");
  }
}

}  // namespace vexlo
