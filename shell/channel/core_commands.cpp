// The shell's own page commands: app, event, window and webview getters, and the families this
// shell does not offer.
#include "channel/core_commands.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "channel/arg_errors.h"
#include "shell/acl/core_commands.h"
#include "channel/events.h"
#include "channel/command_route.h"

namespace shell::detail {
namespace {

// Answers the shell's page commands from live GTK, GDK and WebKit state. find_shell_command maps a
// name to a function in the constant kHandlers table, or to unsupported_family for a core row
// without a handler. Handlers that act on one window get it through target_window or
// target_webview, which reject the call themselves on failure, so the handler must then return
// without answering again. Window and monitor geometry is read in GTK's logical units and
// multiplied by an integer scale factor before it goes to the page. The static_asserts tie the
// table's order and coverage to the access check's core rows at compile time.
void answer(ShellCall& call, const Json& value) { call.invoke.resolver.resolve(value); }

// The window a getter asks about: the one named by the optional `label` argument, else the
// calling one. Rejects and answers null when there is none.
GtkWindow* target_window(ShellCall& call, std::optional<Window>* out = nullptr) {
  // Two failures are kept apart: an error here means the argument could not be read, while an
  // empty optional inside the result means it was not given.
  auto label = call.invoke.args.optional_string("label");
  if (!label) {
    call.invoke.resolver.reject(label.error());
    return nullptr;
  }
  std::optional<Window> window;
  // Naming one's own label is treated like giving none, which avoids the lookup.
  if (label->has_value() && **label != call.invoke.window.label())
    window = call.core.handle().find_window(**label);
  else
    window = call.invoke.window;
  // A null here covers both an unknown label and a window with no native counterpart; the page
  // gets the same text for either.
  GtkWindow* native = window ? native_window(*window) : nullptr;
  if (!native) {
    call.invoke.resolver.reject("window not found");
    return nullptr;
  }
  // Written only on success, so a caller that got a non-null result may dereference the optional,
  // as target_webview does.
  if (out) *out = std::move(window);
  return native;
}

WebKitWebView* target_webview(ShellCall& call) {
  std::optional<Window> window;
  // The rejection has already been sent at this point; a second one here would answer the call
  // twice.
  if (!target_window(call, &window)) return nullptr;
  WebKitWebView* view = native_webview(*window);
  if (!view) call.invoke.resolver.reject("webview not found");
  return view;
}

int scale_of(GtkWindow* window) { return std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window))); }

Json physical_size(double width, double height) {
  // lround rounds halves away from zero, so 10.5 becomes 11 and -10.5 becomes -11. The integer
  // type makes the page receive whole numbers.
  return Json{{"width", static_cast<std::int64_t>(std::lround(width))},
              {"height", static_cast<std::int64_t>(std::lround(height))}};
}
Json physical_position(double x, double y) {
  return Json{{"x", static_cast<std::int64_t>(std::lround(x))}, {"y", static_cast<std::int64_t>(std::lround(y))}};
}

GdkWindowState gdk_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  // A window that is not realized has no GDK window. The zero state then makes each flag tested
  // against it read as false.
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

Json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return Json();
  // Geometry and work area are both multiplied by this: at scale 2, a monitor of 1920x1080 at x
  // 1920 is reported as 3840x2160 at x 3840.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  // GDK may not know the model, in which case the page gets null as the name and not an empty
  // string.
  const char* model = gdk_monitor_get_model(monitor);
  return Json{
      {"name", model ? Json(std::string(model)) : Json()},
      {"size", physical_size(geometry.width * scale, geometry.height * scale)},
      {"position", physical_position(geometry.x * scale, geometry.y * scale)},
      {"workArea",
       {{"size", physical_size(work.width * scale, work.height * scale)},
        {"position", physical_position(work.x * scale, work.y * scale)}}},
      {"scaleFactor", static_cast<double>(scale)},
  };
}

GdkDisplay* display_of(GtkWindow* window) { return gtk_widget_get_display(GTK_WIDGET(window)); }

// The colour scheme of the desktop settings portal: true for dark, false for light, none when it
// states no preference or cannot be asked. The call does not start a portal that is not running.
std::optional<bool> portal_prefers_dark() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return std::nullopt;  // never let GLib autolaunch a bus for this
  GError* raw_error = nullptr;
  auto bus = base::ObjectRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw_error));
  base::GErrorPtr bus_error(raw_error);
  if (!bus) return std::nullopt;
  // GLib requires the error slot to be null on entry to a call.
  raw_error = nullptr;
  // This blocks the calling thread, for at most 500 ms. The reply type is enforced by the call, so
  // the "(v)" unpacking below cannot meet another shape.
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
      "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, &raw_error);
  base::GErrorPtr call_error(raw_error);
  if (!reply) return std::nullopt;
  GVariant* value = nullptr;
  // The "v" format hands out a new reference, so the value outlives the reply released on the next
  // line.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  // Older portals wrap the value once more.
  while (value && g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    // The inner value comes with its own reference, which is why the outer one can be dropped
    // before moving on. A doubly wrapped number takes one pass through this loop, a singly wrapped
    // one none.
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  std::optional<bool> out;
  if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_UINT32)) {
    // In the portal's setting 1 asks for dark and 2 for light. 0 and other values leave the result
    // empty, so the caller falls back to GTK.
    const guint32 scheme = g_variant_get_uint32(value);
    if (scheme == 1) out = true;
    if (scheme == 2) out = false;
  }
  if (value) g_variant_unref(value);
  return out;
}

bool gtk_prefers_dark(GtkWindow* window) {
  GtkSettings* settings = gtk_settings_get_for_screen(gtk_widget_get_screen(GTK_WIDGET(window)));
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  char* theme = nullptr;
  // g_object_get writes a full gboolean, so prefer_dark must not be a C++ bool. The theme name is
  // a copy, which theme_handle frees on each return below.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme, nullptr);
  base::GCharPtr theme_handle(theme);
  if (prefer_dark) return true;
  if (!theme) return false;
  base::GCharPtr lower(g_ascii_strdown(theme, -1));
  const std::string_view name(lower.get());
  // The size test must come first: for a shorter name size() - 5 would wrap around and substr
  // would throw. "Adwaita-dark" matches by its last five characters; a name with "dark" elsewhere
  // does not.
  return name.size() >= 5 && (name.substr(name.size() - 5) == "-dark" || name.substr(name.size() - 5) == ":dark");
}

void app_name(ShellCall& c) { answer(c, c.core.context().package_info.name); }
void app_version(ShellCall& c) { answer(c, c.core.context().package_info.version.to_string()); }
void app_identifier(ShellCall& c) { answer(c, c.core.context().config.identifier); }
void app_shell_version(ShellCall& c) { answer(c, std::string(kShellVersion)); }
// Serves the rows that have nothing to report or do here, such as bundle_type and
// register_listener; the page's call succeeds with null and is not rejected.
void answer_null(ShellCall& c) { answer(c, Json()); }
void answer_true(ShellCall& c) { answer(c, true); }

// The getter is a template argument so that each instantiation is a plain function that fits
// ShellCommandFn, with nothing captured.
template <bool (*Get)(GtkWindow*)>
void window_flag(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) answer(c, Get(w));
}

bool get_maximized(GtkWindow* w) { return gtk_window_is_maximized(w); }
bool get_fullscreen(GtkWindow* w) { return (gdk_state(w) & GDK_WINDOW_STATE_FULLSCREEN) != 0; }
bool get_minimized(GtkWindow* w) { return (gdk_state(w) & GDK_WINDOW_STATE_ICONIFIED) != 0; }
bool get_always_on_top(GtkWindow* w) { return (gdk_state(w) & GDK_WINDOW_STATE_ABOVE) != 0; }
bool get_decorated(GtkWindow* w) { return gtk_window_get_decorated(w); }
// This is the widget's own visible flag, not whether the window can be seen: a minimized window
// can still report true.
bool get_visible(GtkWindow* w) { return gtk_widget_get_visible(GTK_WIDGET(w)); }
bool get_focused(GtkWindow* w) { return gtk_window_is_active(w); }
bool get_resizable(GtkWindow* w) { return gtk_window_get_resizable(w); }
bool get_closable(GtkWindow* w) { return gtk_window_get_deletable(w); }
// GTK has no switch of its own for these: a window can be maximized when it can be resized, and
// every window can be minimized.
bool get_maximizable(GtkWindow* w) { return gtk_window_get_resizable(w); }
// The window is unused, but the command still runs through window_flag, so an unknown label is
// rejected rather than answered with true.
bool get_minimizable(GtkWindow*) { return true; }
bool get_enabled(GtkWindow* w) { return gtk_widget_get_sensitive(GTK_WIDGET(w)); }

void window_title(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    // GTK returns null for a window without a title; building a std::string from that would be
    // undefined.
    const char* title = gtk_window_get_title(w);
    answer(c, std::string(title ? title : ""));
  }
}

void window_inner_size(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    int width = 0, height = 0;
    gtk_window_get_size(w, &width, &height);
    const int s = scale_of(w);
    // For example, 800x600 at scale 2 is answered as 1600x1200.
    answer(c, physical_size(width * s, height * s));
  }
}

// The window with its frame, in its own units: the frame extents once it has a GDK window, else
// its position and size.
GdkRectangle outer_frame(GtkWindow* w) {
  GdkRectangle frame{};
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w))) {
    gdk_window_get_frame_extents(gdk, &frame);
    return frame;
  }
  // No frame is known yet on this path, so the outer size comes out equal to the inner size, which
  // uses the same GTK call.
  gtk_window_get_position(w, &frame.x, &frame.y);
  gtk_window_get_size(w, &frame.width, &frame.height);
  return frame;
}

void window_outer_size(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    const int s = scale_of(w);
    const GdkRectangle frame = outer_frame(w);
    answer(c, physical_size(frame.width * s, frame.height * s));
  }
}

void window_inner_position(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    const int s = scale_of(w);
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    int x = 0, y = 0;
    // The origin is where the GDK window's own area starts in root coordinates, without a frame
    // the window manager adds; outer_frame is what includes that frame.
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    else gtk_window_get_position(w, &x, &y);
    answer(c, physical_position(x * s, y * s));
  }
}

void window_outer_position(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    const int s = scale_of(w);
    const GdkRectangle frame = outer_frame(w);
    answer(c, physical_position(frame.x * s, frame.y * s));
  }
}

void window_scale_factor(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) answer(c, static_cast<double>(scale_of(w)));
}

void window_theme(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    // A stated portal preference wins, even light over a dark GTK theme. The argument of value_or
    // is evaluated in either case, so the GTK settings are read on each call, and the portal is
    // asked anew as well.
    const bool dark = portal_prefers_dark().value_or(gtk_prefers_dark(w));
    answer(c, dark ? "dark" : "light");
  }
}

void window_current_monitor(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(w));
    // An unrealized window is on no monitor yet and answers null.
    answer(c, gdk ? monitor_json(gdk_display_get_monitor_at_window(display_of(w), gdk)) : Json());
  }
}

void window_primary_monitor(ShellCall& c) {
  // GDK returns null when no monitor is marked primary; monitor_json turns that into a JSON null.
  if (GtkWindow* w = target_window(c)) answer(c, monitor_json(gdk_display_get_primary_monitor(display_of(w))));
}

void window_available_monitors(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    GdkDisplay* display = display_of(w);
    Json list = Json::array();
    const int n = gdk_display_get_n_monitors(display);
    for (int i = 0; i < n; ++i) list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    answer(c, list);
  }
}

// {x, y} in physical pixels: the monitor whose physical rectangle holds the point, or null.
void window_monitor_from_point(ShellCall& c) {
  auto x = c.invoke.args.optional_f64("x");
  if (!x) return c.invoke.resolver.reject(x.error());
  // The key is absent here, whereas the line above handles one that is present but unreadable. x
  // is settled fully before y, so with both wrong the page hears about x.
  if (!x->has_value()) return c.invoke.resolver.reject(missing_key_text(c.invoke.command, "x"));
  auto y = c.invoke.args.optional_f64("y");
  if (!y) return c.invoke.resolver.reject(y.error());
  if (!y->has_value()) return c.invoke.resolver.reject(missing_key_text(c.invoke.command, "y"));
  GtkWindow* w = target_window(c);
  if (!w) return;
  GdkDisplay* display = display_of(w);
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle g{};
    gdk_monitor_get_geometry(m, &g);
    // A double, so that the products below are compared with the page's possibly fractional point
    // without integer arithmetic.
    const double s = std::max(1, gdk_monitor_get_scale_factor(m));
    // Left and top edges are inside, right and bottom edges outside. With two 1920 wide monitors
    // side by side at scale 1, x = 1920 belongs to the right one only.
    if (**x >= g.x * s && **x < (g.x + g.width) * s && **y >= g.y * s && **y < (g.y + g.height) * s)
      return answer(c, monitor_json(m));
  }
  answer(c, Json());
}

void window_cursor_position(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    GdkSeat* seat = gdk_display_get_default_seat(display_of(w));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return c.invoke.resolver.reject("no pointer device");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    // The pointer is read in root coordinates, and the target window's scale is applied to it, so
    // the label argument can affect the result.
    const int s = scale_of(w);
    answer(c, Json{{"x", static_cast<double>(x * s)}, {"y", static_cast<double>(y * s)}});
  }
}

void window_get_all_windows(ShellCall& c) {
  Json labels = Json::array();
  for (auto& [window, view] : c.core.all_webviews()) {
    const std::string& label = window.label();
    // The list runs over web views, so a label may come up more than once; it is kept at its first
    // place only.
    if (std::find(labels.begin(), labels.end(), Json(label)) == labels.end()) labels.push_back(label);
  }
  answer(c, labels);
}

void window_toggle_maximize(ShellCall& c) {
  if (GtkWindow* w = target_window(c)) {
    if (gtk_window_get_resizable(w)) {
      // These calls only ask the window manager for the change, so the answer below can reach the
      // page before the window has its new size. A window that cannot be resized is left alone and
      // still gets the null answer.
      if (gtk_window_is_maximized(w)) gtk_window_unmaximize(w);
      else gtk_window_maximize(w);
    }
    answer(c, Json());
  }
}

void webview_get_all(ShellCall& c) {
  Json list = Json::array();
  // One entry for each web view, without merging. Both fields hold the window's label.
  for (auto& [window, view] : c.core.all_webviews())
    list.push_back(Json{{"label", window.label()}, {"windowLabel", window.label()}});
  answer(c, list);
}

void webview_position(ShellCall& c) {
  WebKitWebView* view = target_webview(c);
  if (!view) return;
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  int x = 0, y = 0;
  // Maps the view's top left corner into the toplevel's coordinates. gtk_widget_get_toplevel
  // returns the widget itself when it has no parent, and the position then stays 0, 0.
  if (top && top != GTK_WIDGET(view)) gtk_widget_translate_coordinates(GTK_WIDGET(view), top, 0, 0, &x, &y);
  const int s = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
  answer(c, physical_position(x * s, y * s));
}

void webview_size(ShellCall& c) {
  WebKitWebView* view = target_webview(c);
  if (!view) return;
  const int s = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
  answer(c, physical_size(gtk_widget_get_allocated_width(GTK_WIDGET(view)) * s,
                          gtk_widget_get_allocated_height(GTK_WIDGET(view)) * s));
}

// Opens or closes the inspector, but only where the window layer turned developer extras on: a
// page must not be able to open the inspector of a build that does not offer it.
void webview_toggle_devtools(ShellCall& c) {
  WebKitWebView* view = target_webview(c);
  if (!view) return;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (settings && webkit_settings_get_enable_developer_extras(settings)) {
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
    if (inspector) {
      // The inspector has a web view of its own only while it is open, so that serves as the open
      // test.
      if (webkit_web_inspector_get_web_view(inspector)) webkit_web_inspector_close(inspector);
      else webkit_web_inspector_show(inspector);
    }
  }
  // The answer is null whether or not anything was toggled, so the page cannot tell from it if
  // developer extras are on.
  answer(c, Json());
}

// A family this shell does not offer is refused by name, so that a page learns which API is missing
// rather than meeting an unknown command.
void unsupported_family(ShellCall& c) {
  std::string_view name = c.invoke.command;
  // The command must start with the prefix, because remove_prefix beyond a view's length is
  // undefined. A command "plugin:menu|new" becomes "menu|new" here, and "menu" is what the message
  // names.
  name.remove_prefix(kPluginPrefix.size());
  const std::string family(name.substr(0, name.find('|')));
  c.invoke.resolver.reject("the " + family + " API is not supported by this shell");
}

// The handled groups' rows, sorted like the core command rows. A listed command of any other group
// answers that its family is not offered.
constexpr std::array kHandlers = {
    ShellCommand{"app", "bundle_type", answer_null},
    ShellCommand{"app", "identifier", app_identifier},
    ShellCommand{"app", "name", app_name},
    ShellCommand{"app", "register_listener", answer_null},
    ShellCommand{"app", "remove_listener", answer_null},
    ShellCommand{"app", acl::kShellVersionCommand, app_shell_version},
    ShellCommand{"app", "supports_multiple_windows", answer_true},
    ShellCommand{"app", "version", app_version},
    ShellCommand{"event", "emit", event_emit},
    ShellCommand{"event", "emit_to", event_emit_to},
    ShellCommand{"event", "listen", event_listen},
    ShellCommand{"event", "unlisten", event_unlisten},
    ShellCommand{"webview", "get_all_webviews", webview_get_all},
    ShellCommand{"webview", "internal_toggle_devtools", webview_toggle_devtools},
    ShellCommand{"webview", "webview_position", webview_position},
    ShellCommand{"webview", "webview_size", webview_size},
    ShellCommand{"window", "activity_name", answer_null},
    ShellCommand{"window", "available_monitors", window_available_monitors},
    ShellCommand{"window", "current_monitor", window_current_monitor},
    ShellCommand{"window", "cursor_position", window_cursor_position},
    ShellCommand{"window", "get_all_windows", window_get_all_windows},
    ShellCommand{"window", "inner_position", window_inner_position},
    ShellCommand{"window", "inner_size", window_inner_size},
    ShellCommand{"window", "internal_toggle_maximize", window_toggle_maximize},
    ShellCommand{"window", "is_always_on_top", window_flag<get_always_on_top>},
    ShellCommand{"window", "is_closable", window_flag<get_closable>},
    ShellCommand{"window", "is_decorated", window_flag<get_decorated>},
    ShellCommand{"window", "is_enabled", window_flag<get_enabled>},
    ShellCommand{"window", "is_focused", window_flag<get_focused>},
    ShellCommand{"window", "is_fullscreen", window_flag<get_fullscreen>},
    ShellCommand{"window", "is_maximizable", window_flag<get_maximizable>},
    ShellCommand{"window", "is_maximized", window_flag<get_maximized>},
    ShellCommand{"window", "is_minimizable", window_flag<get_minimizable>},
    ShellCommand{"window", "is_minimized", window_flag<get_minimized>},
    ShellCommand{"window", "is_resizable", window_flag<get_resizable>},
    ShellCommand{"window", "is_visible", window_flag<get_visible>},
    ShellCommand{"window", "monitor_from_point", window_monitor_from_point},
    ShellCommand{"window", "outer_position", window_outer_position},
    ShellCommand{"window", "outer_size", window_outer_size},
    ShellCommand{"window", "primary_monitor", window_primary_monitor},
    ShellCommand{"window", "scale_factor", window_scale_factor},
    ShellCommand{"window", "scene_identifier", answer_null},
    ShellCommand{"window", "theme", window_theme},
    ShellCommand{"window", "title", window_title},
};

// Puts a handler into the core rows' own type, so the table is compared by the same operator as
// those rows.
constexpr acl::CoreCommand row_key(const ShellCommand& h) { return {h.group, h.command, false}; }

constexpr bool sorted_and_listed() {
  for (std::size_t i = 0; i < kHandlers.size(); ++i) {
    if (!acl::is_core_command(kHandlers[i].group, kHandlers[i].command)) return false;
    // Strictly less refuses duplicates as well as wrong order. The binary search in
    // find_shell_command depends on this order.
    if (i > 0 && !(row_key(kHandlers[i - 1]) < row_key(kHandlers[i]))) return false;
  }
  return true;
}
static_assert(sorted_and_listed(), "every handler names a core command row, in row order, each once");

constexpr bool handles_group(std::string_view group) {
  return std::any_of(kHandlers.begin(), kHandlers.end(), [group](const ShellCommand& h) { return h.group == group; });
}

constexpr bool has_handler(std::string_view group, std::string_view command) {
  return std::any_of(kHandlers.begin(), kHandlers.end(),
                     [&](const ShellCommand& h) { return h.group == group && h.command == command; });
}

// A group is answered whole or not at all: a row of a handled group without its handler would
// answer that the whole family is not offered.
constexpr bool handled_groups_complete() {
  // Groups with no handler at all are passed over and left to unsupported_family. Adding a core
  // row to a group handled here stops the build until kHandlers has a matching entry.
  for (const acl::CoreCommand& row : acl::kCoreCommands)
    if (handles_group(row.group) && !has_handler(row.group, row.command)) return false;
  return true;
}
static_assert(handled_groups_complete(), "a core command of a handled group has no handler");

}  // namespace

// The span views a constant with static storage, so it stays valid for the life of the program.
std::span<const ShellCommand> shell_command_handlers() { return kHandlers; }

ShellCommandFn find_shell_command(std::string_view name) {
  const acl::CoreCommand* row = acl::find_core_command(name);
  // Null means the name is no core row at all, which differs from a core row whose family is not
  // offered.
  if (!row) return nullptr;
  auto it = std::lower_bound(kHandlers.begin(), kHandlers.end(), *row,
                             [](const ShellCommand& h, const acl::CoreCommand& k) { return row_key(h) < k; });
  // lower_bound gives the first handler not less than the row, which for a row without a handler
  // is a neighbour or the end, so both parts must be compared before its function is used.
  if (it != kHandlers.end() && it->group == row->group && it->command == row->command) return it->run;
  return unsupported_family;
}

}  // namespace shell::detail
