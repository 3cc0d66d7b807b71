#include "config/program_manifest.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct Row {
  const char* command;
  const char* allow;
  const char* deny;
  friend void PrintTo(const Row& c, std::ostream* os) { *os << c.command; }
};

constexpr Row kRows[] = {
    {"qiro_devtools", "allow-qiro-devtools", "deny-qiro-devtools"},
    {"qiro_private_window", "allow-qiro-private-window", "deny-qiro-private-window"},
    {"qiro_set_options", "allow-qiro-set-options", "deny-qiro-set-options"},
    {"vexlo_app_ready", "allow-vexlo-app-ready", "deny-vexlo-app-ready"},
    {"vexlo_gate_open", "allow-vexlo-gate-open", "deny-vexlo-gate-open"},
    {"vexlo_gate_show", "allow-vexlo-gate-show", "deny-vexlo-gate-show"},
    {"vexlo_open_app_window", "allow-vexlo-open-app-window", "deny-vexlo-open-app-window"},
    {"vexlo_open_window", "allow-vexlo-open-window", "deny-vexlo-open-window"},
    {"vexlo_signin_forget", "allow-vexlo-signin-forget", "deny-vexlo-signin-forget"},
    {"vexlo_signin_forget_here", "allow-vexlo-signin-forget-here", "deny-vexlo-signin-forget-here"},
    {"vexlo_signin_mint", "allow-vexlo-signin-mint", "deny-vexlo-signin-mint"},
    {"vexlo_signin_share", "allow-vexlo-signin-share", "deny-vexlo-signin-share"},
    {"vexlo_signin_state", "allow-vexlo-signin-state", "deny-vexlo-signin-state"},
    {"vexlo_update_begin", "allow-vexlo-update-begin", "deny-vexlo-update-begin"},
    {"vexlo_update_chunk", "allow-vexlo-update-chunk", "deny-vexlo-update-chunk"},
    {"vexlo_update_install", "allow-vexlo-update-install", "deny-vexlo-update-install"},
    {"vexlo_window_ctl", "allow-vexlo-window-ctl", "deny-vexlo-window-ctl"},
    {"tts_available", "allow-tts-available", "deny-tts-available"},
    {"tts_speak", "allow-tts-speak", "deny-tts-speak"},
    {"tts_stop", "allow-tts-stop", "deny-tts-stop"},
};

class ProgramManifestRow : public testing::TestWithParam<Row> {};

TEST_P(ProgramManifestRow, AllowAndDenyExactlyTheCommand) {
  const Row& row = GetParam();
  const auto manifest = config::program_manifest();

  const auto allow = manifest.permissions.find(row.allow);
  ASSERT_NE(allow, manifest.permissions.end());
  EXPECT_EQ(allow->second.identifier, row.allow);
  EXPECT_EQ(allow->second.allow, std::vector<std::string>{row.command});
  EXPECT_TRUE(allow->second.deny.empty());

  const auto deny = manifest.permissions.find(row.deny);
  ASSERT_NE(deny, manifest.permissions.end());
  EXPECT_EQ(deny->second.identifier, row.deny);
  EXPECT_TRUE(deny->second.allow.empty());
  EXPECT_EQ(deny->second.deny, std::vector<std::string>{row.command});

  for (const auto* permission : {&allow->second, &deny->second}) {
    EXPECT_FALSE(permission->description.has_value());
    EXPECT_FALSE(permission->platforms.has_value());
    EXPECT_FALSE(permission->version.has_value());
    EXPECT_TRUE(permission->scope.allow.empty());
    EXPECT_TRUE(permission->scope.deny.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, ProgramManifestRow, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.command); });

TEST(ProgramManifest, FortyPermissionsAndNothingElse) {
  const auto manifest = config::program_manifest();
  EXPECT_EQ(manifest.permissions.size(), 40u);
  EXPECT_FALSE(manifest.default_set.has_value());
  EXPECT_TRUE(manifest.sets.empty());
  EXPECT_FALSE(manifest.global_scope_schema.has_value());
}

// The forget commands differ only by a suffix; each permission must name its own command only.
TEST(ProgramManifest, ForgetAndForgetHereStayApart) {
  const auto manifest = config::program_manifest();
  EXPECT_EQ(manifest.permissions.at("allow-vexlo-signin-forget").allow,
            std::vector<std::string>{"vexlo_signin_forget"});
  EXPECT_EQ(manifest.permissions.at("allow-vexlo-signin-forget-here").allow,
            std::vector<std::string>{"vexlo_signin_forget_here"});
}

TEST(ProgramManifest, DeclaredCommandsInByteOrder) {
  const auto commands = config::program_commands();
  ASSERT_EQ(commands.size(), 20u);
  EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
  EXPECT_EQ(std::adjacent_find(commands.begin(), commands.end()), commands.end());
}

}  // namespace
