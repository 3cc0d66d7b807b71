#include "main/command_handler.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <set>
#include <string>

#include "build_settings.h"
#include "config/program_manifest.h"
#include "main/command_table.h"

namespace {

struct Answer {
  bool ok = false;
  std::string json;
};

// A call as the shell would hand it over, with a resolver that records its answer. The window is
// a handle to nothing: the paths tested here never reach it.
struct Call {
  std::optional<Answer> answer;
  shell::CommandCall invoke;

  Call(std::string command, shell::Json args)
      : invoke{command, shell::Args(command, std::move(args)), shell::Window(nullptr), "https://x.test",
               shell::Resolver(command, [this](bool ok, std::string json) { answer = Answer{ok, std::move(json)}; })} {}
};

struct UnknownCase {
  const char* name;
  const char* command;
};

// Test names show the row's name rather than its bytes.
void PrintTo(const UnknownCase& row, std::ostream* os) { *os << row.name; }

class UnknownCommand : public testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownCommand, IsLeftToTheShellUnanswered) {
  Call call(GetParam().command, shell::Json::object());
  EXPECT_FALSE(vexlo::command_handler(call.invoke));
  EXPECT_FALSE(call.answer.has_value());
  EXPECT_FALSE(call.invoke.resolver.answered());
  EXPECT_EQ(call.invoke.command, GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownCommand,
                         testing::Values(UnknownCase{"Empty", ""}, UnknownCase{"OtherCase", "VEXLO_APP_READY"},
                                         UnknownCase{"TrailingSpace", "vexlo_app_ready "},
                                         UnknownCase{"Prefix", "vexlo_app_read"},
                                         UnknownCase{"ListedButUnhandled", "qiro_set_options"},
                                         UnknownCase{"DevtoolsUnhandled", "qiro_devtools"}),
                         [](const testing::TestParamInfo<UnknownCase>& row) { return std::string(row.param.name); });

struct OpenCase {
  const char* name;
  shell::Json args;
  std::string error_json;
};

// Test names show the row's name rather than its bytes.
void PrintTo(const OpenCase& row, std::ostream* os) { *os << row.name; }

class OpenAppWindowRefusal : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenAppWindowRefusal, AnsweredBeforeTheHandlerReturns) {
  Call call("vexlo_open_app_window", GetParam().args);
  EXPECT_TRUE(vexlo::command_handler(call.invoke));
  ASSERT_TRUE(call.answer.has_value());
  EXPECT_FALSE(call.answer->ok);
  EXPECT_EQ(call.answer->json, GetParam().error_json);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenAppWindowRefusal,
    testing::Values(
        OpenCase{"MissingUrl", shell::Json::object(), R"("command vexlo_open_app_window missing required key url")"},
        OpenCase{"NotAnAddress", {{"url", "no address"}}, R"("bad address")"},
        OpenCase{"PlainHttp", {{"url", "http://" + std::string(build_settings::kPanelHost) + "/"}},
                 R"("foreign host refused")"},
        OpenCase{"OtherHost", {{"url", "https://evil.test/"}}, R"("foreign host refused")"}),
    [](const testing::TestParamInfo<OpenCase>& row) { return std::string(row.param.name); });

TEST(CommandTable, NamesAreUniqueAndFoundWhole) {
  std::set<std::string_view> seen;
  for (const vexlo::CommandRow& row : vexlo::command_table()) {
    EXPECT_TRUE(seen.insert(row.name).second) << row.name;
    EXPECT_NE(row.body, nullptr) << row.name;
    EXPECT_EQ(vexlo::find_command(row.name), &row);
  }
}

// The access check grants what the manifest declares; the dispatcher answers what its table holds.
// A handled command that is not declared can never be called, and a declared one without a handler
// passes the check only to be answered as unknown: that is meant for the three qiro_ names alone.
TEST(CommandTable, EveryHandledCommandIsDeclared) {
  const auto commands = config::program_commands();
  std::set<std::string_view> unhandled(commands.begin(), commands.end());
  for (const vexlo::CommandRow& row : vexlo::command_table())
    EXPECT_EQ(unhandled.erase(row.name), 1u) << row.name << " has a handler but no permission";
  EXPECT_EQ(unhandled, (std::set<std::string_view>{"qiro_devtools", "qiro_private_window", "qiro_set_options"}));
}

TEST(CommandTable, GateAndReadyRunOnTheMainThread) {
  for (const char* name : {"vexlo_gate_open", "vexlo_gate_show", "vexlo_app_ready", "vexlo_open_app_window"}) {
    const vexlo::CommandRow* row = vexlo::find_command(name);
    ASSERT_NE(row, nullptr) << name;
    EXPECT_EQ(row->kind, vexlo::CommandKind::Sync) << name;
  }
}

}  // namespace
