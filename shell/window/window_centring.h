#pragma once
// Centring a window on its monitor. The window manager places the frame, so the frame is centred,
// decorations included; while the frame cannot be measured (the window not yet mapped, a state
// change or a requested size not yet applied), it is guessed and the window is centred again once
// the frame settles.
//
// Threads: main thread only, like the window core that holds the state.
#include <chrono>
#include <optional>
#include <utility>

namespace shell::detail {

struct WindowCore;

// The centring state of one window.
struct Centring {
  // The inner size last asked of GTK, until a configure event shows it applied: GTK keeps
  // reporting the old size until then, and centring right after a resize must use the new one.
  std::optional<std::pair<int, int>> requested_size;
  // What the window manager's frame adds to the inner size, last seen while the window was
  // neither maximized nor fullscreen (the frame shrinks or vanishes in those states).
  std::pair<int, int> frame_extra{0, 0};
  // Set by a centring that had to guess the frame; the next configure event in a plain state,
  // once a requested size has applied, centres again with the real frame. The wait is bounded
  // by a deadline (with a timer that ends it) and a number of configure events.
  bool center_pending = false;
  std::chrono::steady_clock::time_point pending_until;
  int pending_budget = 0;
  unsigned int pending_timer = 0;  // GLib source id, 0 for none
  // The outer size a measured centring placed; for a short while after, a configure event that
  // shows a different one centres again, a few times at most.
  std::optional<std::pair<int, int>> centred_outer;
  std::chrono::steady_clock::time_point recentre_until;
  int recentre_budget = 0;
};

// Centres the window now and follows its frame for a short while. False when there is no monitor.
bool center_window(WindowCore& c);

// A resize of the inner size to `size` was asked of GTK.
void note_requested_size(WindowCore& c, std::pair<int, int> size);

// A configure event showed the window at `size`: the requested size may have applied, and a
// centring made for another frame is made again.
void centring_on_configure(WindowCore& c, std::pair<int, int> size);

// The window is being destroyed: no timer may reach its core after this.
void forget_centring(WindowCore& c);

}  // namespace shell::detail
