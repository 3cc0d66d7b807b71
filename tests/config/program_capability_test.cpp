#include "config/program_capability.h"

#include <gtest/gtest.h>

#include "build_settings.h"
#include "config/program_manifest.h"
#include "shell/acl/core_manifests.h"

namespace {

// Written out by hand, in byte order, so that a change to any table shows up here.
const std::vector<std::string> kExpectedKeys = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|shell_version",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
    "qiro_devtools",
    "qiro_private_window",
    "qiro_set_options",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "vexlo_app_ready",
    "vexlo_gate_open",
    "vexlo_gate_show",
    "vexlo_open_app_window",
    "vexlo_open_window",
    "vexlo_signin_forget",
    "vexlo_signin_forget_here",
    "vexlo_signin_mint",
    "vexlo_signin_share",
    "vexlo_signin_state",
    "vexlo_update_begin",
    "vexlo_update_chunk",
    "vexlo_update_install",
    "vexlo_window_ctl",
};

shell::acl::ManifestMap manifests() {
  shell::acl::ManifestMap m = shell::acl::core_manifests();
  m.emplace(std::string(shell::acl::kAppManifestKey), config::program_manifest());
  return m;
}

const shell::acl::ResolvedCapability& capability() {
  static const shell::acl::ResolvedCapability built = [] {
    auto c = config::build_capability(manifests());
    if (!c.ok()) {
      ADD_FAILURE() << c.error().text;
      return shell::acl::ResolvedCapability{};
    }
    return std::move(*c);
  }();
  return built;
}

TEST(ProgramCapability, ExactlyTheExpectedKeysInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& entry : capability().allowed) keys.push_back(entry.first);
  EXPECT_EQ(keys.size(), 112u);
  EXPECT_EQ(keys, kExpectedKeys);
}

TEST(ProgramCapability, DeniesNothingAndHoldsNoScopes) {
  EXPECT_TRUE(capability().denied.empty());
  EXPECT_TRUE(capability().command_scopes.empty());
  EXPECT_TRUE(capability().global_scopes.empty());
}

TEST(ProgramCapability, EveryKeyHasTheFourContextsInOrder) {
  const std::vector<std::string> remotes = {
      "https://" + std::string(build_settings::kPanelHost),
      "https://" + std::string(build_settings::kSecondHost),
      "https://*." + std::string(build_settings::kWebDomain),
  };
  const std::vector<std::string> windows = {"main", "vexlo-battle-*", "private-*"};
  for (const auto& [key, contexts] : capability().allowed) {
    SCOPED_TRACE(key);
    ASSERT_EQ(contexts.size(), 4u);
    for (std::size_t i = 0; i < contexts.size(); ++i) {
      const auto& context = contexts[i];
      EXPECT_FALSE(context.scope_id.has_value());
      EXPECT_TRUE(context.webviews.empty());
      std::vector<std::string> patterns;
      for (const auto& glob : context.windows) patterns.push_back(glob.pattern());
      EXPECT_EQ(patterns, windows);
      const auto* remote = std::get_if<shell::acl::ExecutionContext::Remote>(&context.context);
      if (i == 0) {
        EXPECT_EQ(remote, nullptr) << "the first context is the local one";
      } else {
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->source, remotes[i - 1]);
      }
    }
  }
}

// A grant table that names a permission no manifest holds must fail the build, not shrink.
TEST(ProgramCapability, MissingManifestFailsTheBuild) {
  auto without_core = manifests();
  without_core.erase("core:tray");
  auto built = config::build_capability(without_core);
  ASSERT_FALSE(built.ok());
  EXPECT_NE(built.error().text.find("core:tray"), std::string::npos) << built.error().text;
}

}  // namespace
