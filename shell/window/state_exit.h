#pragma once
// Leaving fullscreen and maximized before a new size, in the order a compositor that decides those
// sizes needs.
//
// Under X the window manager takes the requests in the order they were sent, so leaving a state
// and resizing can follow each other at once. A Wayland compositor decides the size of a
// maximized or fullscreen window itself, and it acts on what the window has drawn, not on what it
// was told: a request to leave a state the window has not yet drawn itself in is dropped (weston
// keeps a window maximized when the request to leave maximized comes before the window drew its
// end of fullscreen), and a size set before the compositor's configure that confirms the state is
// gone is overridden by that configure. So on such a display each step waits until the window
// has drawn the state the one before it brought: leaving maximized follows the end of fullscreen,
// the size follows both. Nothing blocks: the caller's request is answered at once and the steps
// follow the window's own events. A compositor that never confirms leaves the steps waiting,
// which costs nothing; a request to enter a state drops them.
//
// Main thread only, all of it.
#include <gtk/gtk.h>

#include <chrono>
#include <optional>
#include <utility>

namespace shell::detail {

struct StateExit {
  // Asked for, not sent yet.
  bool unfullscreen = false;
  bool unmaximize = false;
  std::optional<std::pair<int, int>> size;  // inner size
  // Sent; the compositor has not yet confirmed the state gone.
  bool leaving_fullscreen = false;
  bool leaving_maximized = false;
  // The compositor configured the window, and the window has not drawn that yet.
  bool undrawn = false;
  // The clock of the window's frames, watched for the end of each frame, and the window it draws.
  GdkFrameClock* frame_clock = nullptr;
  gulong after_paint = 0;
  GtkWindow* drawn_window = nullptr;
  // A size set while the title bar or its shadow was changing comes out off by their change (GTK
  // counts them with what it drew before, and the shadow fades in over several frames after
  // fullscreen or maximized): the frames that follow ask again once the margins GTK draws around
  // the page have stopped changing, a few times at most and for a few seconds at most.
  std::optional<std::pair<int, int>> holding;
  std::optional<std::pair<int, int>> hold_margins;  // as the last frame drew them
  int hold_steady_frames = 0;
  int hold_tries = 0;
  std::chrono::steady_clock::time_point hold_until;
};

// Whether the display lets a client place its windows and size them in any order (X11): there,
// the requests go out at once and nothing below waits.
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
// From the window's "window-state-event" and "configure-event": the compositor's answers that the
// steps wait for.
void on_compositor_answer(GtkWindow* window, StateExit& exit);
// From the window's "destroy": lets go of the frame clock.
void detach_state_exit(StateExit& exit);

}  // namespace shell::detail
