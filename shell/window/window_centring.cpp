#include "window/window_centring.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <tuple>

#include "window/window_core.h"

namespace shell::detail {

namespace {

// The size centring places, frame included, when it can be measured: the window is mapped,
// neither maximized nor fullscreen, and no requested size is still pending. The window's size is
// the server's, not GTK's: GTK's lags while a state change is under way (the configure event of
// an unmaximize still queued), and the frame, which the server reports, would not match it.
struct Outer {
  int width = 0, height = 0;
  std::pair<int, int> frame_extra;
};

std::optional<Outer> measured_outer(const WindowCore& c) {
  GtkWidget* widget = GTK_WIDGET(c.window);
  GdkWindow* native = gtk_widget_get_window(widget);
  const auto frameless_states = GdkWindowState(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN);
  if (!native || !gtk_widget_get_mapped(widget) || (gdk_window_get_state(native) & frameless_states) ||
      c.centring.requested_size) {
    return std::nullopt;
  }
  int width = 0, height = 0;
  gtk_window_get_size(c.window, &width, &height);
  // What GTK leaves out of its size (the shadows it draws itself), kept when the server's size
  // stands in for GTK's own.
  const int shadow_width = gdk_window_get_width(native) - width;
  const int shadow_height = gdk_window_get_height(native) - height;
  int server_width = 0, server_height = 0;
  gdk_window_get_geometry(native, nullptr, nullptr, &server_width, &server_height);
  width = server_width - shadow_width;
  height = server_height - shadow_height;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(native, &frame);
  Outer outer{width, height, {std::max(0, frame.width - width), std::max(0, frame.height - height)}};
  if (gtk_window_get_decorated(c.window)) {
    outer.width += outer.frame_extra.first;
    outer.height += outer.frame_extra.second;
  }
  return outer;
}

// How long and how many configure events a centring that had to guess the frame waits for one it
// can measure. A loaded machine's window manager can take seconds to leave fullscreen and
// maximized, and it may settle a requested size other than exactly as asked; past either bound the
// requested size counts as settled, whatever it became, and the window is centred once more with
// what can be measured then.
constexpr auto kPendingWindow = std::chrono::seconds(5);
constexpr int kPendingBudget = 32;

// How long and how many times one centring follows a frame that changed after it was measured:
// long enough for a window manager to finish a state change, short enough not to chase a window
// the user moves or resizes.
constexpr auto kRecentreWindow = std::chrono::seconds(2);
constexpr int kRecentreBudget = 3;

void stop_pending(Centring& s) {
  s.center_pending = false;
  if (s.pending_timer != 0) g_source_remove(s.pending_timer);
  s.pending_timer = 0;
}

void settle_pending(WindowCore& c);

gboolean on_pending_expired(gpointer data) {
  WindowCore& c = *static_cast<WindowCore*>(data);
  c.centring.pending_timer = 0;
  settle_pending(c);
  return G_SOURCE_REMOVE;
}

// The timer ends the wait even when no configure event follows the window manager's answer: one
// that settled a requested size differently sends none that matches it.
void start_pending(WindowCore& c) {
  stop_pending(c.centring);
  c.centring.center_pending = true;
  c.centring.pending_until = std::chrono::steady_clock::now() + kPendingWindow;
  c.centring.pending_budget = kPendingBudget;
  c.centring.pending_timer = g_timeout_add(
      static_cast<guint>(std::chrono::duration_cast<std::chrono::milliseconds>(kPendingWindow).count()),
      on_pending_expired, &c);
}

// Centres on the window's monitor with `measured`, the frame as measured_outer found it just now.
bool center_on_monitor(WindowCore& c, const std::optional<Outer>& measured) {
  GtkWidget* widget = GTK_WIDGET(c.window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* native = gtk_widget_get_window(widget);
  GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return false;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // The window manager places the frame, so centre the frame, decorations included. Where it
  // cannot be measured, guess from what was seen last and centre again once the frame settles.
  c.centring.centred_outer.reset();
  int width = 0, height = 0;
  if (measured) {
    stop_pending(c.centring);
    c.centring.frame_extra = measured->frame_extra;
    width = measured->width;
    height = measured->height;
    c.centring.centred_outer = std::pair(width, height);
  } else {
    if (!c.centring.center_pending) start_pending(c);
    gtk_window_get_size(c.window, &width, &height);
    if (c.centring.requested_size) std::tie(width, height) = *c.centring.requested_size;
    if (gtk_window_get_decorated(c.window)) {
      width += c.centring.frame_extra.first;
      height += c.centring.frame_extra.second;
    }
  }
  gtk_window_move(c.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
  return true;
}

// A centring of a request, or the measured one that ends a wait; the watch for a frame that
// changes after it starts here, not at the request, which may lie seconds back.
bool centre_and_watch(WindowCore& c, const std::optional<Outer>& measured) {
  c.centring.recentre_budget = kRecentreBudget;
  c.centring.recentre_until = std::chrono::steady_clock::now() + kRecentreWindow;
  return center_on_monitor(c, measured);
}

// While the window stays maximized, fullscreen or hidden, it stays where the guess put it.
void settle_pending(WindowCore& c) {
  stop_pending(c.centring);
  c.centring.requested_size.reset();
  if (!c.window) return;
  if (const std::optional<Outer> measured = measured_outer(c)) centre_and_watch(c, measured);
}

// Main thread. Ends a wait for a measurable frame, and centres again when a centring was made for
// a frame that has changed since: a state change the window manager had not finished when the
// centring measured. Configure events queued before the change can still show the old frame, so a
// match alone does not end the watch.
void recheck_centring(WindowCore& c) {
  if (c.centring.center_pending) {
    // No move while the frame cannot be measured: each move brings another configure event, and
    // guessing again on each would keep the main loop busy for as long as the frame stays
    // unmeasurable.
    if (--c.centring.pending_budget < 0 || std::chrono::steady_clock::now() >= c.centring.pending_until) {
      settle_pending(c);
    } else if (const std::optional<Outer> measured = measured_outer(c)) {
      centre_and_watch(c, measured);
    }
    return;
  }
  if (!c.centring.centred_outer) return;
  if (std::chrono::steady_clock::now() >= c.centring.recentre_until || c.centring.recentre_budget <= 0) {
    c.centring.centred_outer.reset();
    return;
  }
  const std::optional<Outer> now = measured_outer(c);
  if (now && std::pair(now->width, now->height) != *c.centring.centred_outer) {
    --c.centring.recentre_budget;
    center_on_monitor(c, now);
  }
}

}  // namespace

bool center_window(WindowCore& c) {
  // A new request waits afresh.
  stop_pending(c.centring);
  return centre_and_watch(c, measured_outer(c));
}

void note_requested_size(WindowCore& c, std::pair<int, int> size) { c.centring.requested_size = size; }

void centring_on_configure(WindowCore& c, std::pair<int, int> size) {
  if (c.centring.requested_size && size == *c.centring.requested_size) c.centring.requested_size.reset();
  recheck_centring(c);
}

void forget_centring(WindowCore& c) { stop_pending(c.centring); }

}  // namespace shell::detail
