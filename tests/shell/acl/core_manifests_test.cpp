/*
 * Pins down the built-in permission manifests: which commands each group's default set allows,
 * which keys exist and in what order, and how the permissions are formed. One parameterised test
 * compares each group with a list of command names written out here. The remaining tests walk the
 * whole map, and one resolves "core:default" to see what it grants in the end. A command added to
 * or removed from a group therefore needs its row and the total of 92 changed together.
 */
#include "shell/acl/core_manifests.h"

#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <sstream>

#include "shell/acl/resolved_permissions.h"

namespace {

using shell::acl::core_manifests;
using shell::acl::ManifestMap;

// Splits on any run of white space. The long lists below are adjacent literals that the compiler
// joins, so each piece but the last must end in a space, or two names would fuse into one.
std::vector<std::string> words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// What each group's default set must allow: exactly the shell commands the program grants.
struct DefaultCase {
  const char* name;
  const char* manifest;
  const char* commands;
  friend void PrintTo(const DefaultCase& c, std::ostream* os) { *os << c.name; }
};

class CoreDefaultTest : public testing::TestWithParam<DefaultCase> {};

TEST_P(CoreDefaultTest, DefaultSetAllowsExactlyTheseCommands) {
  const DefaultCase& c = GetParam();
  // Kept in a local because the iterator and the references below point into it.
  const ManifestMap manifests = core_manifests();
  const auto it = manifests.find(c.manifest);
  ASSERT_NE(it, manifests.end());
  const auto& manifest = it->second;
  ASSERT_TRUE(manifest.default_set.has_value());
  EXPECT_EQ(manifest.default_set->identifier, "default");

  std::set<std::string> expected;
  // The expected ids are built with the library's own helper, so this test checks which commands
  // are members and not how an id is spelled.
  for (const auto& command : words(c.commands)) expected.insert(shell::acl::allow_permission_id(command));
  const auto& members = manifest.default_set->permissions;
  EXPECT_EQ(std::set<std::string>(members.begin(), members.end()), expected);
  // The set comparison above hides repeats: a list of a, b, b equals the set of a and b, but its
  // size is 3 against 2.
  EXPECT_EQ(members.size(), expected.size()) << "a default set lists a member twice";

  EXPECT_TRUE(manifest.sets.empty());
  EXPECT_FALSE(manifest.global_scope_schema.has_value());
}

// The rows hold 8, 4, 5, 22, 8, 1, 12, 4 and 28 commands, which add up to the 92 that the last
// test expects.
INSTANTIATE_TEST_SUITE_P(
    Groups, CoreDefaultTest,
    testing::Values(
        DefaultCase{"app", "core:app",
                    "bundle_type identifier name register_listener remove_listener supports_multiple_windows "
                    "version shell_version"},
        DefaultCase{"event", "core:event", "emit emit_to listen unlisten"},
        DefaultCase{"image", "core:image", "from_bytes from_path new rgba size"},
        DefaultCase{"menu", "core:menu",
                    "append create_default get insert is_checked is_enabled items new popup prepend remove "
                    "remove_at set_accelerator set_as_app_menu set_as_help_menu_for_nsapp set_as_window_menu "
                    "set_as_windows_menu_for_nsapp set_checked set_enabled set_icon set_text text"},
        DefaultCase{"path", "core:path",
                    "basename dirname extname is_absolute join normalize resolve resolve_directory"},
        DefaultCase{"resources", "core:resources", "close"},
        DefaultCase{"tray", "core:tray",
                    "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template set_menu "
                    "set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip set_visible"},
        DefaultCase{"webview", "core:webview",
                    "get_all_webviews internal_toggle_devtools webview_position webview_size"},
        DefaultCase{"window", "core:window",
                    "activity_name available_monitors current_monitor cursor_position get_all_windows "
                    "inner_position inner_size internal_toggle_maximize is_always_on_top is_closable "
                    "is_decorated is_enabled is_focused is_fullscreen is_maximizable is_maximized "
                    "is_minimizable is_minimized is_resizable is_visible monitor_from_point outer_position "
                    "outer_size primary_monitor scale_factor scene_identifier theme title"}),
    [](const testing::TestParamInfo<DefaultCase>& row) { return row.param.name; });

TEST(CoreManifests, KeysInByteOrder) {
  std::vector<std::string> keys;
  // The map is a temporary that lives until the loop ends, so the keys are copied out.
  for (const auto& entry : core_manifests()) keys.push_back(entry.first);
  EXPECT_EQ(keys, words("core core:app core:event core:image core:menu core:path core:resources core:tray "
                        "core:webview core:window"));
}

TEST(CoreManifests, CoreHoldsOnlyTheNineGroupDefaultsInOrder) {
  const ManifestMap manifests = core_manifests();
  const auto& core = manifests.at("core");
  EXPECT_TRUE(core.permissions.empty());
  ASSERT_TRUE(core.default_set.has_value());
  // Compared as a list, so the order counts too, and it is not the byte order of the keys: path
  // comes first and tray last.
  EXPECT_EQ(core.default_set->permissions,
            words("core:path:default core:event:default core:window:default core:webview:default "
                  "core:app:default core:image:default core:resources:default core:menu:default "
                  "core:tray:default"));
}

// Every command of a group, in a default set or not, has exactly its allow-/deny- pair and
// nothing else attached.
TEST(CoreManifests, EveryPermissionIsOneBarePair) {
  for (const auto& [key, manifest] : core_manifests()) {
    for (const auto& [id, permission] : manifest.permissions) {
      SCOPED_TRACE(key + ":" + id);
      EXPECT_EQ(permission.identifier, id);
      EXPECT_FALSE(permission.description.has_value());
      EXPECT_FALSE(permission.platforms.has_value());
      EXPECT_FALSE(permission.version.has_value());
      EXPECT_TRUE(permission.scope.allow.empty() && permission.scope.deny.empty());
      // rfind with position 0 can match only at the very start, which makes this a prefix test
      // that does not scan the rest of the id.
      const bool allow = id.rfind("allow-", 0) == 0;
      ASSERT_TRUE(allow || id.rfind("deny-", 0) == 0);
      // Picks the list that the prefix promises. It must name one command and the opposite list
      // none, so an "allow-" permission cannot also deny something.
      const auto& commands = allow ? permission.allow : permission.deny;
      const auto& others = allow ? permission.deny : permission.allow;
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_TRUE(others.empty());
      // Rebuilds the id from the command, so a permission filed under the name of a different
      // command is caught.
      EXPECT_EQ(id, allow ? shell::acl::allow_permission_id(commands[0]) : shell::acl::deny_permission_id(commands[0]));
      const std::string twin = allow ? shell::acl::deny_permission_id(commands[0])
                                     : shell::acl::allow_permission_id(commands[0]);
      // The loop visits both halves of a pair, so a missing allow- or deny- permission shows up
      // from the side that is present.
      EXPECT_EQ(manifest.permissions.count(twin), 1u) << "missing " << twin;
    }
  }
}

// The manifests list only what this shell answers: a window setter has no permission that a
// capability could grant by mistake.
TEST(CoreManifests, OnlyTheDefaultCommandsHavePermissions) {
  const ManifestMap manifests = core_manifests();
  // One name is enough: "core:default" refers to the nine group defaults, and resolving follows
  // them down to the commands.
  auto resolved = shell::acl::resolve_permissions(manifests, {"core:default"});
  ASSERT_TRUE(resolved.ok()) << resolved.error().text;
  // Names such as "new" and "set_icon" occur in more than one group. The count reaches the full 92
  // only if the resolved keys keep the groups apart.
  EXPECT_EQ(resolved->allowed.size(), 92u);
  EXPECT_TRUE(resolved->denied.empty());
  std::size_t permissions = 0;
  for (const auto& [key, manifest] : manifests) permissions += manifest.permissions.size();
  // Two for each of the 92 commands makes 184; the "core" manifest adds none, having no
  // permissions of its own.
  EXPECT_EQ(permissions, 2 * 92u) << "one allow- and one deny- permission for each command, no more";
  // The first element spells out its type so that the type of the list can be deduced; the bare
  // braces after it could not supply one.
  for (const auto& [manifest, permission] :
       {std::pair<const char*, const char*>{"core:window", "allow-close"},
        {"core:window", "allow-set-size"},
        {"core:window", "allow-set-fullscreen"},
        {"core:app", "allow-app-hide"},
        {"core:webview", "allow-create-window"},
        {"core:webview", "allow-clear-all-browsing-data"}}) {
    SCOPED_TRACE(permission);
    // at() throws for an unknown group, so a misspelt manifest name cannot pass as a missing
    // permission.
    EXPECT_EQ(manifests.at(manifest).permissions.count(permission), 0u);
  }
}

}  // namespace
