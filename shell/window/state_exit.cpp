#include "window/state_exit.h"

#include <chrono>

// Last: Xlib's macros (None, Status, True ...) must not reach the declarations above.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace shell::detail {
namespace {

// Long enough for GTK to redraw its title bar and shadow, short enough not to undo the user's
// own resizing.
constexpr int kHoldTries = 3;
constexpr auto kHoldFor = std::chrono::seconds(1);

const auto kSizedByCompositor =
    GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);

GdkWindowState state_of(GtkWindow* window) {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  return native ? gdk_window_get_state(native) : GdkWindowState(0);
}

bool leaving(const StateExit& exit) {
  return exit.leaving_fullscreen || exit.leaving_maximized || exit.unmaximize_after_fullscreen;
}

void hold(StateExit& exit, int width, int height) {
  exit.holding = std::pair(width, height);
  exit.hold_tries = kHoldTries;
  exit.hold_until = std::chrono::steady_clock::now() + kHoldFor;
}

void resize_and_hold(GtkWindow* window, StateExit& exit, int width, int height) {
  gtk_window_resize(window, width, height);
  if (!client_places_windows(GTK_WIDGET(window))) hold(exit, width, height);
}

void unmaximize_now(GtkWindow* window, StateExit& exit, GdkWindowState state) {
  // Only a state the compositor has confirmed is waited for: a request for a state the window
  // is not in may go unanswered.
  if (state & GDK_WINDOW_STATE_MAXIMIZED) exit.leaving_maximized = true;
  gtk_window_unmaximize(window);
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

void leave_fullscreen(GtkWindow* window, StateExit& exit) {
  if (!client_places_windows(GTK_WIDGET(window)) && (state_of(window) & GDK_WINDOW_STATE_FULLSCREEN)) {
    exit.leaving_fullscreen = true;
  }
  gtk_window_unfullscreen(window);
}

void leave_maximized(GtkWindow* window, StateExit& exit) {
  if (client_places_windows(GTK_WIDGET(window))) {
    gtk_window_unmaximize(window);
    return;
  }
  if (exit.leaving_fullscreen) {
    // Asked now, the compositor could still bring maximized back with the end of fullscreen.
    exit.unmaximize_after_fullscreen = true;
    return;
  }
  unmaximize_now(window, exit, state_of(window));
}

void resize_after_state_exit(GtkWindow* window, StateExit& exit, int width, int height) {
  if (leaving(exit)) {
    exit.size = std::pair(width, height);
    return;
  }
  exit.size.reset();
  resize_and_hold(window, exit, width, height);
}

void drop_state_exit(StateExit& exit) { exit = StateExit{}; }

bool state_exit_pending(const StateExit& exit) {
  // A held size waits for nothing: it has been asked for already.
  return leaving(exit) || exit.size;
}

void set_decorations_keeping_inner_size(GtkWindow* window, StateExit& exit, bool on) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  gtk_window_set_decorated(window, on);
  // A maximized or fullscreen window keeps the compositor's size; a size still waiting for a
  // state to be left is the one to keep.
  if (state_exit_pending(exit) || (state_of(window) & kSizedByCompositor)) return;
  // Asked now, the size would be counted with the bar and shadow GTK drew before: the
  // configures that follow the change ask for it instead, where it is not kept.
  if (gtk_widget_get_mapped(GTK_WIDGET(window))) hold(exit, width, height);
}

void on_window_state(GtkWindow* window, StateExit& exit, GdkWindowState state) {
  if (!state_exit_pending(exit)) return;
  if (exit.leaving_fullscreen && !(state & GDK_WINDOW_STATE_FULLSCREEN)) exit.leaving_fullscreen = false;
  if (exit.leaving_maximized && !(state & GDK_WINDOW_STATE_MAXIMIZED)) exit.leaving_maximized = false;
  if (exit.unmaximize_after_fullscreen && !exit.leaving_fullscreen) {
    exit.unmaximize_after_fullscreen = false;
    unmaximize_now(window, exit, state);
  }
  // The state event follows the configure that brought it, so a size set here is not overridden
  // by the compositor's size for the state just left.
  if (!leaving(exit) && exit.size) {
    const auto [width, height] = *exit.size;
    exit.size.reset();
    resize_and_hold(window, exit, width, height);
  }
}

void on_window_configured(GtkWindow* window, StateExit& exit) {
  if (!exit.holding) return;
  if (state_exit_pending(exit) || (state_of(window) & kSizedByCompositor) || exit.hold_tries <= 0 ||
      std::chrono::steady_clock::now() >= exit.hold_until) {
    exit.holding.reset();
    return;
  }
  // A match does not end the hold: GTK can still be on its way to the size it settles at.
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  if (std::pair(width, height) == *exit.holding) return;
  --exit.hold_tries;
  gtk_window_resize(window, exit.holding->first, exit.holding->second);
}

}  // namespace shell::detail
