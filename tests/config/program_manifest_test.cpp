#include "config/program_manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The identifier as pages and capabilities write it, spelled out here rather than through the
// access check's own helper: every '_' of the name becomes '-', nothing else changes.
std::string expected_id(std::string_view prefix, std::string_view command) {
  std::string id(command);
  std::replace(id.begin(), id.end(), '_', '-');
  return std::string(prefix) + id;
}

TEST(ProgramManifest, EachDeclaredCommandHasABareAllowAndDenyOfItsOwn) {
  const auto manifest = config::program_manifest();
  for (const std::string_view name : config::program_commands()) {
    const std::string command(name);
    SCOPED_TRACE(command);
    const auto allow = manifest.permissions.find(expected_id("allow-", command));
    ASSERT_NE(allow, manifest.permissions.end());
    EXPECT_EQ(allow->second.identifier, allow->first);
    EXPECT_EQ(allow->second.allow, std::vector<std::string>{command});
    EXPECT_TRUE(allow->second.deny.empty());

    const auto deny = manifest.permissions.find(expected_id("deny-", command));
    ASSERT_NE(deny, manifest.permissions.end());
    EXPECT_EQ(deny->second.identifier, deny->first);
    EXPECT_TRUE(deny->second.allow.empty());
    EXPECT_EQ(deny->second.deny, std::vector<std::string>{command});

    for (const auto* permission : {&allow->second, &deny->second}) {
      EXPECT_FALSE(permission->description.has_value());
      EXPECT_FALSE(permission->platforms.has_value());
      EXPECT_FALSE(permission->version.has_value());
      EXPECT_TRUE(permission->scope.allow.empty());
      EXPECT_TRUE(permission->scope.deny.empty());
    }
  }
}

// Identifiers that pages and the capability name literally: every underscore turns, not only the
// first, and the two forget commands keep permissions of their own although one name is the
// other's prefix.
TEST(ProgramManifest, IdentifiersAsWrittenElsewhere) {
  const auto manifest = config::program_manifest();
  const std::pair<const char*, const char*> rows[] = {
      {"allow-vexlo-open-app-window", "vexlo_open_app_window"},
      {"deny-vexlo-open-app-window", "vexlo_open_app_window"},
      {"allow-vexlo-signin-forget", "vexlo_signin_forget"},
      {"allow-vexlo-signin-forget-here", "vexlo_signin_forget_here"},
      {"allow-qiro-set-options", "qiro_set_options"},
      {"allow-tts-stop", "tts_stop"},
  };
  for (const auto& [id, command] : rows) {
    const auto it = manifest.permissions.find(id);
    ASSERT_NE(it, manifest.permissions.end()) << id;
    const auto& names = it->second.allow.empty() ? it->second.deny : it->second.allow;
    EXPECT_EQ(names, std::vector<std::string>{command}) << id;
  }
}

TEST(ProgramManifest, OnlyThePairsOfTheDeclaredCommands) {
  const auto manifest = config::program_manifest();
  EXPECT_EQ(manifest.permissions.size(), 2 * config::program_commands().size());
  EXPECT_FALSE(manifest.default_set.has_value());
  EXPECT_TRUE(manifest.sets.empty());
  EXPECT_FALSE(manifest.global_scope_schema.has_value());
}

TEST(ProgramManifest, DeclaredCommandsInByteOrder) {
  const auto commands = config::program_commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
  EXPECT_EQ(std::adjacent_find(commands.begin(), commands.end()), commands.end());
}

}  // namespace
