#pragma once
// The shell's own page commands, one row each: the core manifests derive their permissions and
// default sets from these rows, and the channel keys its handlers by them (checked when the channel
// is compiled), so that a command is named once. A name that is not a row has no permission to
// grant, so the access check refuses it. Display-free constant data; any thread.
#include <string_view>

namespace shell::acl {

// The app command that answers the shell's own version.
inline constexpr std::string_view kShellVersionCommand = "shell_version";

// Granted as "plugin:<group>|<command>"; its allow- and deny- permissions live in the manifest
// "core:<group>".
struct CoreCommand {
  std::string_view group;    // "window"
  std::string_view command;  // "title"
  bool in_default_set;       // the group's default set (and so `core:default`) allows it
};

constexpr bool operator<(const CoreCommand& a, const CoreCommand& b) {
  return a.group != b.group ? a.group < b.group : a.command < b.command;
}

// Sorted by group, then command; within a group, the order of its default set. Only what this
// shell answers: window setters and web-view operations are no rows, so no grant can name them.
inline constexpr CoreCommand kCoreCommands[] = {
    {"app", "bundle_type", true},
    {"app", "identifier", true},
    {"app", "name", true},
    {"app", "register_listener", true},
    {"app", "remove_listener", true},
    {"app", kShellVersionCommand, true},
    {"app", "supports_multiple_windows", true},
    {"app", "version", true},
    {"event", "emit", true},
    {"event", "emit_to", true},
    {"event", "listen", true},
    {"event", "unlisten", true},
    {"image", "from_bytes", true},
    {"image", "from_path", true},
    {"image", "new", true},
    {"image", "rgba", true},
    {"image", "size", true},
    {"menu", "append", true},
    {"menu", "create_default", true},
    {"menu", "get", true},
    {"menu", "insert", true},
    {"menu", "is_checked", true},
    {"menu", "is_enabled", true},
    {"menu", "items", true},
    {"menu", "new", true},
    {"menu", "popup", true},
    {"menu", "prepend", true},
    {"menu", "remove", true},
    {"menu", "remove_at", true},
    {"menu", "set_accelerator", true},
    {"menu", "set_as_app_menu", true},
    {"menu", "set_as_help_menu_for_nsapp", true},
    {"menu", "set_as_window_menu", true},
    {"menu", "set_as_windows_menu_for_nsapp", true},
    {"menu", "set_checked", true},
    {"menu", "set_enabled", true},
    {"menu", "set_icon", true},
    {"menu", "set_text", true},
    {"menu", "text", true},
    {"path", "basename", true},
    {"path", "dirname", true},
    {"path", "extname", true},
    {"path", "is_absolute", true},
    {"path", "join", true},
    {"path", "normalize", true},
    {"path", "resolve", true},
    {"path", "resolve_directory", true},
    {"resources", "close", true},
    {"tray", "get_by_id", true},
    {"tray", "new", true},
    {"tray", "remove_by_id", true},
    {"tray", "set_icon", true},
    {"tray", "set_icon_as_template", true},
    {"tray", "set_icon_with_as_template", true},
    {"tray", "set_menu", true},
    {"tray", "set_show_menu_on_left_click", true},
    {"tray", "set_temp_dir_path", true},
    {"tray", "set_title", true},
    {"tray", "set_tooltip", true},
    {"tray", "set_visible", true},
    {"webview", "get_all_webviews", true},
    {"webview", "internal_toggle_devtools", true},
    {"webview", "webview_position", true},
    {"webview", "webview_size", true},
    {"window", "activity_name", true},
    {"window", "available_monitors", true},
    {"window", "current_monitor", true},
    {"window", "cursor_position", true},
    {"window", "get_all_windows", true},
    {"window", "inner_position", true},
    {"window", "inner_size", true},
    {"window", "internal_toggle_maximize", true},
    {"window", "is_always_on_top", true},
    {"window", "is_closable", true},
    {"window", "is_decorated", true},
    {"window", "is_enabled", true},
    {"window", "is_focused", true},
    {"window", "is_fullscreen", true},
    {"window", "is_maximizable", true},
    {"window", "is_maximized", true},
    {"window", "is_minimizable", true},
    {"window", "is_minimized", true},
    {"window", "is_resizable", true},
    {"window", "is_visible", true},
    {"window", "monitor_from_point", true},
    {"window", "outer_position", true},
    {"window", "outer_size", true},
    {"window", "primary_monitor", true},
    {"window", "scale_factor", true},
    {"window", "scene_identifier", true},
    {"window", "theme", true},
    {"window", "title", true},
};

// Any thread; usable in constant expressions. Whether `group` and `command` are a row exactly.
constexpr bool is_core_command(std::string_view group, std::string_view command) {
  for (const CoreCommand& row : kCoreCommands)
    if (row.group == group && row.command == command) return true;
  return false;
}

// Any thread. The row granted under `key` ("plugin:<group>|<command>", the whole key, byte for
// byte), or null.
const CoreCommand* find_core_command(std::string_view key);

// The groups in the order in which `core:default` lists their default sets.
inline constexpr std::string_view kCoreDefaultOrder[] = {
    "path", "event", "window", "webview", "app", "image", "resources", "menu", "tray",
};

}  // namespace shell::acl
