// The shell's command table against the core permission manifests: every command that the core
// default sets grant has a row (else a granted call would answer "not found"), and every row is a
// command that a default set grants (else the table holds code no page can reach).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/acl/core_manifests.h"
#include "channel/core_commands.h"

namespace {

std::set<std::string> granted_by_default_sets() {
  std::set<std::string> names;
  for (const auto& group : shell::acl::core_groups()) {
    std::string_view plugin = group.manifest;
    plugin.remove_prefix(plugin.find(':') + 1);
    for (std::string_view command : group.defaults)
      names.insert("plugin:" + std::string(plugin) + "|" + std::string(command));
  }
  return names;
}

TEST(ShellCommandTable, MatchesTheCoreDefaultSets) {
  const std::set<std::string> granted = granted_by_default_sets();
  EXPECT_EQ(granted.size(), 92u);
  for (const std::string& name : granted) EXPECT_NE(shell::detail::find_shell_command(name), nullptr) << name;
  for (const auto& row : shell::detail::shell_commands())
    EXPECT_EQ(granted.count(std::string(row.name)), 1u) << row.name << " is in no default set";
}

TEST(ShellCommandTable, LooksUpWholeNamesOnly) {
  const char* misses[] = {"plugin:window|titl", "plugin:window|title ", "plugin:window|Title", "plugin:window|",
                          "window|title", "", "plugin:window|title\n"};
  for (const char* name : misses) EXPECT_EQ(shell::detail::find_shell_command(name), nullptr) << name;
  ASSERT_NE(shell::detail::find_shell_command("plugin:window|title"), nullptr);
  EXPECT_EQ(shell::detail::find_shell_command("plugin:window|title")->name, "plugin:window|title");
}

}  // namespace
