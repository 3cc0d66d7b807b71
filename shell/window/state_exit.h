#pragma once
// Leaving fullscreen and maximized before a new size, in the order a compositor that decides those
// sizes needs.
//
// Under X the window manager takes the requests in the order they were sent, so leaving a state
// and resizing can follow each other at once. A Wayland compositor decides the size of a
// maximized or fullscreen window itself: a size the client sets before the compositor's configure
// that confirms the state is gone is overridden by that configure (the window keeps the size the
// compositor remembered), and some compositors restore maximized when fullscreen is left. So on
// such a display each step waits for the confirmation of the one before: leaving maximized waits
// until fullscreen is gone, the size until both are. Nothing blocks: the caller's request is
// answered at once and the steps follow the window's state events. A compositor that never
// confirms leaves the steps waiting, which costs nothing; a new state request drops them.
//
// Main thread only, all of it.
#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <utility>

namespace shell::detail {

struct StateExit {
  bool leaving_fullscreen = false;
  bool leaving_maximized = false;
  bool unmaximize_after_fullscreen = false;
  std::optional<std::pair<int, int>> size;  // the inner size to set once no state is left to leave
  // A size set while the title bar or its shadow was changing comes out off by their change (GTK
  // counts them with what it drew before); the next configures ask again, a few times at most.
  std::optional<std::pair<int, int>> holding;
  int hold_tries = 0;
  std::chrono::steady_clock::time_point hold_until;
};

// Whether the display lets a client place its windows and size them in any order (X11): there,
// none of the waiting below happens.
bool client_places_windows(GtkWidget* widget);

void leave_fullscreen(GtkWindow* window, StateExit& exit);
void leave_maximized(GtkWindow* window, StateExit& exit);
// The inner size, now or after the states being left are gone.
void resize_after_state_exit(GtkWindow* window, StateExit& exit, int width, int height);
// A request to enter a state makes what was waiting to follow leaving one moot.
void drop_state_exit(StateExit& exit);
// Whether a step still waits for the compositor.
bool state_exit_pending(const StateExit& exit);
// Where the client draws its own title bar (Wayland), the bar is part of the window the compositor
// sizes, so turning it on or off would take from or give to the page; this keeps the page's size,
// as an X window manager's frame does.
void set_decorations_keeping_inner_size(GtkWindow* window, StateExit& exit, bool on);
// From the window's "window-state-event": runs the steps the new state allows.
void on_window_state(GtkWindow* window, StateExit& exit, GdkWindowState state);
// From the window's "configure-event": asks again for a held size the window does not show.
void on_window_configured(GtkWindow* window, StateExit& exit);

}  // namespace shell::detail
