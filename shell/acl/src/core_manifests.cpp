#include "shell/acl/core_manifests.h"

#include <string>

namespace shell::acl {
namespace {

constexpr std::string_view kAppDefaults[] = {
    "bundle_type",     "identifier",    "name", "register_listener",
    "remove_listener", kShellVersionCommand, "supports_multiple_windows", "version",
};

constexpr std::string_view kEventDefaults[] = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::string_view kImageDefaults[] = {"from_bytes", "from_path", "new", "rgba", "size"};

constexpr std::string_view kMenuDefaults[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};

constexpr std::string_view kPathDefaults[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};

constexpr std::string_view kResourcesDefaults[] = {"close"};

constexpr std::string_view kTrayDefaults[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};

constexpr std::string_view kWebviewDefaults[] = {
    "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size",
};

// Getters, and the maximize toggle of the title bar's double click.
constexpr std::string_view kWindowDefaults[] = {
    "activity_name",
    "available_monitors",
    "current_monitor",
    "cursor_position",
    "get_all_windows",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "scale_factor",
    "scene_identifier",
    "theme",
    "title",
};

// In manifest-key order.
constexpr CoreGroup kGroups[] = {
    {"core:app", kAppDefaults},
    {"core:event", kEventDefaults},
    {"core:image", kImageDefaults},
    {"core:menu", kMenuDefaults},
    {"core:path", kPathDefaults},
    {"core:resources", kResourcesDefaults},
    {"core:tray", kTrayDefaults},
    {"core:webview", kWebviewDefaults},
    {"core:window", kWindowDefaults},
};

// Members of `core:default`, in the shell's order.
constexpr std::string_view kCoreDefaultMembers[] = {
    "core:path:default",      "core:event:default", "core:window:default",
    "core:webview:default",   "core:app:default",   "core:image:default",
    "core:resources:default", "core:menu:default",  "core:tray:default",
};

void add_pair(Manifest& manifest, std::string_view command) {
  Permission allow = allow_permission(command);
  Permission deny = deny_permission(command);
  manifest.permissions.emplace(allow.identifier, std::move(allow));
  manifest.permissions.emplace(deny.identifier, std::move(deny));
}

}  // namespace

std::span<const CoreGroup> core_groups() { return kGroups; }

ManifestMap core_manifests() {
  ManifestMap manifests;
  Manifest core;
  core.default_set = PermissionSet{"default", "The default set of every core group.",
                                   std::vector<std::string>(std::begin(kCoreDefaultMembers),
                                                            std::end(kCoreDefaultMembers))};
  manifests.emplace("core", std::move(core));

  for (const CoreGroup& group : kGroups) {
    Manifest manifest;
    PermissionSet defaults{"default", "The group's default permissions.", {}};
    for (const std::string_view command : group.defaults) {
      add_pair(manifest, command);
      defaults.permissions.push_back(allow_permission_id(command));
    }
    manifest.default_set = std::move(defaults);
    manifests.emplace(std::string(group.manifest), std::move(manifest));
  }
  return manifests;
}

}  // namespace shell::acl
