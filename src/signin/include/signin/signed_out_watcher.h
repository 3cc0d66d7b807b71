#pragma once
// Noticing a sign-out everywhere made by another of the maker's programs (or the command line):
// a newer sign-out stamp than this process has seen drops the main window's web session and
// shows the page's sign-in wall. Two triggers run the same check: a watcher thread every 1.5 s,
// and the main window gaining focus.
//
// The bodies are templates over the window type (anything with url(), navigate() and
// clear_all_browsing_data() answering a result) so that they can be tested without a display;
// the program instantiates them with shell::Window, whose operations may be called from
// any thread (they post to the main thread and wait).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "shell/window.h"
#include "signin/signin_log.h"
#include "store/signin_dir.h"
#include "store/signout_stamp.h"
#include "weburl/url.h"

namespace signin {

inline constexpr std::chrono::milliseconds kSignedOutWatchInterval{1500};
inline constexpr std::string_view kSignedOutElsewhereText =
    "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

// Any thread (the window's operations decide where they run). One check against `stamp`, the
// stamp just read: when it is newer than `seen`, takes it over (exchange), logs, clears the web
// view's website data and navigates it to the wall address. Answers whether to go on watching:
// after a navigation, whether it was accepted; otherwise whether the web view's address can
// still be read (false once the window is gone).
template <typename Window>
bool check_stamp(const Window& window, std::string_view wall_url, std::int64_t stamp,
                 std::atomic<std::int64_t>& seen) {
  if (stamp > seen.load()) {
    seen.exchange(stamp);
    signin_log(kSignedOutElsewhereText);
    (void)window.clear_all_browsing_data();
    if (const auto wall = weburl::parse(wall_url)) return static_cast<bool>(window.navigate(wall->href()));
  }
  return static_cast<bool>(window.url());
}

// Any thread; reads the stamp file of the current sign-in directory without a lock.
template <typename Window>
bool check_signed_out_elsewhere(const Window& window, std::string_view wall_url) {
  return check_stamp(window, wall_url, read_signed_out_at(signin_dir()), seen_signed_out_at);
}

// The watcher thread's body: sleep, check, until a check says stop. The first check comes one
// interval after the start.
template <typename Window>
void signed_out_watch_loop(const Window& window, const std::string& wall_url,
                           std::chrono::milliseconds interval = kSignedOutWatchInterval) {
  for (;;) {
    std::this_thread::sleep_for(interval);
    if (!check_signed_out_elsewhere(window, wall_url)) return;
  }
}

// Main thread (a window-event callback). Gaining focus runs the check, its answer ignored; every
// other event is ignored.
template <typename Window>
void on_main_window_event(const Window& window, std::string_view wall_url, shell::WindowEventKind kind) {
  if (kind == shell::WindowEventKind::Focused) (void)check_signed_out_elsewhere(window, wall_url);
}

// The watcher thread, unnamed and detached; it ends by itself once window `main` is gone.
void signed_out_watcher_thread(shell::Window main, std::string wall_url);

// Main thread, in the start-up hook once window `main` exists and only with shared sign-in on.
// Registers the focus handler on `main`, then starts the watcher thread, each with its own copy
// of `wall_url` (the start address, never the hand-off address). A thread that cannot be
// started ends the program: "failed to spawn thread", status 101.
void attach_watchers(shell::Window main, std::string wall_url);

}  // namespace signin
