#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "main/command_line_modes.h"
#include "store/shared_record.h"

namespace {

using vexlo::ModeAnswer;
using vexlo::SigninMode;

struct SelectCase {
  const char* name;
  std::vector<const char*> argv;
  std::optional<SigninMode> mode;
};

void PrintTo(const SelectCase& row, std::ostream* os) { *os << row.name; }

class SelectSigninMode : public testing::TestWithParam<SelectCase> {};

TEST_P(SelectSigninMode, ExactSwitchAnywhereStateWins) {
  const SelectCase& c = GetParam();
  EXPECT_EQ(vexlo::select_signin_mode(static_cast<int>(c.argv.size()), c.argv.data()), c.mode);
}

constexpr const char* kProgram = "vexlo-dravik-lab";
constexpr const char* kPanel = "https://panel.vexlo.test/app/dravik-lab";

INSTANTIATE_TEST_SUITE_P(
    Table, SelectSigninMode,
    testing::Values(
        SelectCase{"NoArguments", {kProgram}, std::nullopt},
        SelectCase{"StartAddressOnly", {kProgram, kPanel}, std::nullopt},
        SelectCase{"State", {kProgram, "--vexlo-signin-state"}, SigninMode::State},
        SelectCase{"SignOut", {kProgram, "--vexlo-signout"}, SigninMode::SignOut},
        SelectCase{"BothStateFirst", {kProgram, "--vexlo-signin-state", "--vexlo-signout"}, SigninMode::State},
        SelectCase{"BothSignOutFirst", {kProgram, "--vexlo-signout", "--vexlo-signin-state"}, SigninMode::State},
        SelectCase{"SwitchAsArgumentZero", {"--vexlo-signout"}, SigninMode::SignOut},
        SelectCase{"SwitchAfterTheStartAddress", {kProgram, kPanel, "x", "--vexlo-signin-state"}, SigninMode::State},
        SelectCase{"SwitchWithAValue", {kProgram, "--vexlo-signout=1"}, std::nullopt},
        SelectCase{"SwitchInOtherCase", {kProgram, "--VEXLO-SIGNOUT", "--Vexlo-Signin-State"}, std::nullopt},
        SelectCase{"SwitchWithSpace", {kProgram, " --vexlo-signout", "--vexlo-signin-state "}, std::nullopt},
        SelectCase{"SwitchPrefix", {kProgram, "--vexlo-sign", "--vexlo-signin"}, std::nullopt},
        SelectCase{"SingleDash", {kProgram, "-vexlo-signout"}, std::nullopt}),
    [](const testing::TestParamInfo<SelectCase>& row) { return std::string(row.param.name); });

struct AnswerCase {
  const char* name;
  ModeAnswer answer;
  ModeAnswer::Stream stream;
  const char* line;
  int status;
};

void PrintTo(const AnswerCase& row, std::ostream* os) { *os << row.name; }

class ModeAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(ModeAnswers, OneLineOnItsStreamWithItsStatus) {
  const AnswerCase& c = GetParam();
  EXPECT_EQ(c.answer.stream, c.stream);
  EXPECT_EQ(c.answer.line, c.line);
  EXPECT_EQ(c.answer.status, c.status);
}

signin::SharedRecord record() {
  signin::SharedRecord r;
  r.user_id = "u1";
  r.refresh_token = "refresh-token-0001";
  return r;
}

using Out = signin::Result<bool, signin::SignOutError>;

INSTANTIATE_TEST_SUITE_P(
    Table, ModeAnswers,
    testing::Values(
        AnswerCase{"StateSignedIn", vexlo::state_mode_answer(record()), ModeAnswer::Stream::Out,
                   "shared sign-in: signed in\n", 0},
        AnswerCase{"StateNoRecord", vexlo::state_mode_answer(signin::NoRecord{}), ModeAnswer::Stream::Out,
                   "shared sign-in: signed out\n", 0},
        AnswerCase{"StateStoreFailure", vexlo::state_mode_answer(signin::StoreFailure{"no bus"}),
                   ModeAnswer::Stream::Out, "shared sign-in: signed out\n", 0},
        AnswerCase{"SignOutRemoved", vexlo::signout_mode_answer(Out(true)), ModeAnswer::Stream::Out,
                   "shared sign-in: signed out (record removed)\n", 0},
        AnswerCase{"SignOutNoRecord", vexlo::signout_mode_answer(Out(false)), ModeAnswer::Stream::Out,
                   "shared sign-in: signed out (no record)\n", 0},
        AnswerCase{"SignOutBusy", vexlo::signout_mode_answer(Out(signin::SignOutError::Busy)), ModeAnswer::Stream::Err,
                   "shared sign-in: sign-out failed (busy)\n", 2},
        AnswerCase{"SignOutNoVault", vexlo::signout_mode_answer(Out(signin::SignOutError::NoVault)),
                   ModeAnswer::Stream::Err, "shared sign-in: sign-out failed (no-vault)\n", 2}),
    [](const testing::TestParamInfo<AnswerCase>& row) { return std::string(row.param.name); });

}  // namespace
