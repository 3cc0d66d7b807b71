#include "window/state_exit.h"

#include <chrono>

// Last: Xlib's macros (None, Status, True ...) must not reach the declarations above.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace shell::detail {
namespace {

// Long enough for GTK to finish redrawing its title bar and shadow on a busy machine; the hold
// ends as soon as the size is right in two steady frames, so the user's own resizing is undone
// only within that.
constexpr int kHoldTries = 4;
constexpr auto kHoldFor = std::chrono::seconds(3);

const auto kSizedByCompositor =
    GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native ? gdk_window_get_state(native) : GdkWindowState(0);
}

void next_frame(StateExit& exit) {
  if (exit.frame_clock) gdk_frame_clock_request_phase(exit.frame_clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
}

void hold(StateExit& exit, int width, int height) {
  exit.holding = std::pair(width, height);
  exit.hold_margins.reset();
  exit.hold_steady_frames = 0;
  exit.hold_tries = kHoldTries;
  exit.hold_until = std::chrono::steady_clock::now() + kHoldFor;
  next_frame(exit);
}

// The states to leave, in the order they are left: the end of fullscreen can bring maximized back.
struct Leave {
  bool StateExit::*asked;
  bool StateExit::*leaving;
  GdkWindowState state;
  void (*request)(GtkWindow*);
};
const Leave kLeaves[] = {
    {&StateExit::unfullscreen, &StateExit::leaving_fullscreen, GDK_WINDOW_STATE_FULLSCREEN, gtk_window_unfullscreen},
    {&StateExit::unmaximize, &StateExit::leaving_maximized, GDK_WINDOW_STATE_MAXIMIZED, gtk_window_unmaximize},
};
const Leave& kFullscreen = kLeaves[0];
const Leave& kMaximized = kLeaves[1];

// Sends what the window's drawn state allows, one state change at a time.
void advance(GtkWindow* window, StateExit& exit) {
  if (exit.undrawn) return;
  const GdkWindowState state = state_of(window);
  for (const Leave& leave : kLeaves) {
    if (exit.*leave.leaving) {
      if (state & leave.state) return;
      exit.*leave.leaving = false;
    }
    if (exit.*leave.asked) {
      exit.*leave.asked = false;
      leave.request(window);
      // Only a state the window is in is waited for: a request to leave one it is not in may go
      // unanswered.
      if (state & leave.state) {
        exit.*leave.leaving = true;
        return;
      }
    }
  }
  if (exit.size) {
    const auto [width, height] = *exit.size;
    exit.size.reset();
    gtk_window_resize(window, width, height);
    hold(exit, width, height);
  }
}

// After a frame GTK has laid the window out with the title bar and shadow it drew, so a size
// asked now is counted right.
void check_held_size(GtkWindow* window, StateExit& exit) {
  if (!exit.holding) return;
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (!native || state_exit_pending(exit) || (state_of(window) & kSizedByCompositor) || exit.hold_tries <= 0 ||
      std::chrono::steady_clock::now() >= exit.hold_until) {
    exit.holding.reset();
    return;
  }
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  const std::pair margins(gdk_window_get_width(native) - width, gdk_window_get_height(native) - height);
  if (margins == exit.hold_margins) {
    ++exit.hold_steady_frames;
  } else {
    exit.hold_margins = margins;
    exit.hold_steady_frames = 0;
  }
  // While the margins still change, a size asked would be counted with margins about to change.
  if (exit.hold_steady_frames >= 1) {
    if (std::pair(width, height) != *exit.holding) {
      --exit.hold_tries;
      exit.hold_steady_frames = 0;
      gtk_window_resize(window, exit.holding->first, exit.holding->second);
    } else if (exit.hold_steady_frames >= 2) {
      exit.holding.reset();
      return;
    }
  }
  // The frames are asked for, as nothing else may draw while the window waits.
  next_frame(exit);
}

void on_after_paint(GdkFrameClock*, gpointer data) {
  auto* exit = static_cast<StateExit*>(data);
  if (exit->undrawn) {
    // GDK commits what the frame drew in its own handler, which runs before this one.
    exit->undrawn = false;
    advance(exit->drawn_window, *exit);
  }
  check_held_size(exit->drawn_window, *exit);
}

// The compositor has configured the window: what follows waits until the window has drawn it.
void configured(GtkWindow* window, StateExit& exit) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  GdkFrameClock* clock = native ? gdk_window_get_frame_clock(native) : nullptr;
  if (!clock) return;
  if (clock != exit.frame_clock) {
    detach_state_exit(exit);
    exit.drawn_window = window;
    exit.frame_clock = GDK_FRAME_CLOCK(g_object_ref(clock));
    exit.after_paint = g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), &exit);
  }
  exit.undrawn = true;
}

}  // namespace

bool client_places_windows(GtkWidget* widget) {
#ifdef GDK_WINDOWING_X11
  return GDK_IS_X11_DISPLAY(gtk_widget_get_display(widget));
#else
  (void)widget;
  return false;
#endif
}

namespace {

void ask_to_leave(GtkWindow* window, StateExit& exit, const Leave& leave) {
  if (client_places_windows(GTK_WIDGET(window))) {
    leave.request(window);
    return;
  }
  exit.*leave.asked = true;
  advance(window, exit);
}

}  // namespace

void leave_fullscreen(GtkWindow* window, StateExit& exit) { ask_to_leave(window, exit, kFullscreen); }

void leave_maximized(GtkWindow* window, StateExit& exit) { ask_to_leave(window, exit, kMaximized); }

void resize_after_state_exit(GtkWindow* window, StateExit& exit, int width, int height) {
  if (client_places_windows(GTK_WIDGET(window))) {
    gtk_window_resize(window, width, height);
    return;
  }
  exit.size = std::pair(width, height);
  advance(window, exit);
}

void drop_state_exit(StateExit& exit) {
  exit.unfullscreen = exit.unmaximize = exit.leaving_fullscreen = exit.leaving_maximized = false;
  exit.size.reset();
  exit.holding.reset();
}

bool state_exit_pending(const StateExit& exit) {
  return exit.unfullscreen || exit.unmaximize || exit.size || exit.leaving_fullscreen || exit.leaving_maximized;
}

void set_decorations_keeping_inner_size(GtkWindow* window, StateExit& exit, bool on) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_set_decorated(window, on);
  // A maximized or fullscreen window keeps the compositor's size; a size still waiting for a
  // state to be left is the one to keep.
  if (state_exit_pending(exit) || (state_of(window) & kSizedByCompositor)) return;
  // Asked now, the size would be counted with the bar and shadow GTK drew before: the frames
  // that follow the change ask for it instead, where it is not kept.
  if (!gtk_widget_get_mapped(GTK_WIDGET(window))) return;
  configured(window, exit);
  hold(exit, width, height);
}

void on_compositor_answer(GtkWindow* window, StateExit& exit) {
  if (client_places_windows(GTK_WIDGET(window))) return;
  configured(window, exit);
}

void detach_state_exit(StateExit& exit) {
  if (!exit.frame_clock) return;
  g_signal_handler_disconnect(exit.frame_clock, exit.after_paint);
  g_object_unref(exit.frame_clock);
  exit.frame_clock = nullptr;
  exit.after_paint = 0;
  exit.drawn_window = nullptr;
}

}  // namespace shell::detail
