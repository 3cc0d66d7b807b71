#include "signin/signed_out_watcher.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

namespace signin {

void signed_out_watcher_thread(shell::Window main, std::string wall_url) {
  // Nothing may escape a thread's entry: it would end the whole program. A check that cannot
  // even run ends the watch; the focus handler still checks.
  try {
    signed_out_watch_loop(main, wall_url);
  } catch (...) {
  }
}

void attach_watchers(shell::Window main, std::string wall_url) {
  main.watch_events([main, wall = wall_url](const shell::WindowEvent& event) {
    on_main_window_event(main, wall, event.kind);
  });
  try {
    std::thread(signed_out_watcher_thread, std::move(main), std::move(wall_url)).detach();
  } catch (const std::exception&) {
    static constexpr char kMessage[] = "failed to spawn thread\n";
    std::fflush(stdout);
    (void)!::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    std::exit(101);
  }
}

}  // namespace signin
