// The channel's handlers against the access check's core command rows. The compiler already holds
// every handler to a row; what is left is that the key the manifests grant under is the key the
// channel looks up, so that no granted call answers "not found".
#include <gtest/gtest.h>

#include <string>

#include "channel/core_commands.h"
#include "shell/acl/core_commands.h"
#include "shell/acl/core_manifests.h"
#include "shell/acl/manifest.h"
#include "shell/acl/resolved_permissions.h"

namespace {

using shell::detail::find_shell_command;

TEST(ShellCommandTable, EveryGrantedKeyHasAnAnswer) {
  auto granted = shell::acl::resolve_permissions(shell::acl::core_manifests(), {"core:default"});
  ASSERT_TRUE(granted.ok()) << granted.error().text;
  ASSERT_FALSE(granted->allowed.empty());
  for (const std::string& key : granted->allowed) EXPECT_NE(find_shell_command(key), nullptr) << key;
}

// A handled group answers each command with its own handler, and only commands that a default set
// grants have one (any other would be code no page can reach); the families this shell does not
// offer all share the one answer that says so.
TEST(ShellCommandTable, HandledGroupsUseTheirOwnRows) {
  const auto unsupported = find_shell_command("plugin:image|new");
  ASSERT_NE(unsupported, nullptr);
  for (const auto& handler : shell::detail::shell_command_handlers()) {
    const std::string key = shell::acl::command_key("core:" + std::string(handler.group), handler.command);
    EXPECT_EQ(find_shell_command(key), handler.run) << key;
    EXPECT_NE(handler.run, unsupported) << key;
    const shell::acl::CoreCommand* row = shell::acl::find_core_command(key);
    ASSERT_NE(row, nullptr) << key;
    EXPECT_TRUE(row->in_default_set) << key;
  }
  for (const char* key : {"plugin:menu|popup", "plugin:tray|new", "plugin:path|join", "plugin:resources|close"})
    EXPECT_EQ(find_shell_command(key), unsupported) << key;
}

TEST(ShellCommandTable, LooksUpWholeNamesOnly) {
  const char* misses[] = {"plugin:window|titl", "plugin:window|title ", "plugin:window|Title", "plugin:window|",
                          "window|title",       "",                     "plugin:window|title\n", "plugin:windowtitle",
                          "plugin:|title",      "plugin:window|title|x", "Plugin:window|title", "plugin:window|close"};
  for (const char* name : misses) EXPECT_EQ(find_shell_command(name), nullptr) << name;
  EXPECT_NE(find_shell_command("plugin:window|title"), nullptr);
}

}  // namespace
