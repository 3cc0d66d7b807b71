#include "main/command_line_modes.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <variant>

#include "base/write_all.h"
#include "store/signin_context.h"

namespace vexlo {
namespace {

constexpr std::string_view kStateSwitch = "--vexlo-signin-state";
constexpr std::string_view kSignOutSwitch = "--vexlo-signout";

bool has_argument(int argc, const char* const* argv, std::string_view wanted) {
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != nullptr && std::string_view(argv[i]) == wanted) return true;
  }
  return false;
}

}  // namespace

std::optional<SigninMode> select_signin_mode(int argc, const char* const* argv) {
  if (has_argument(argc, argv, kStateSwitch)) return SigninMode::State;
  if (has_argument(argc, argv, kSignOutSwitch)) return SigninMode::SignOut;
  return std::nullopt;
}

ModeAnswer state_mode_answer(const signin::ReadRecordResult& read) {
  const bool signed_in = std::holds_alternative<signin::SharedRecord>(read);
  return {ModeAnswer::Stream::Out, signed_in ? "shared sign-in: signed in\n" : "shared sign-in: signed out\n", 0};
}

ModeAnswer signout_mode_answer(const signin::Result<bool, signin::SignOutError>& result) {
  if (result) {
    return {ModeAnswer::Stream::Out,
            result.value() ? "shared sign-in: signed out (record removed)\n" : "shared sign-in: signed out (no record)\n",
            0};
  }
  std::string line = "shared sign-in: sign-out failed (";
  line += signin::sign_out_error_word(result.error());
  line += ")\n";
  return {ModeAnswer::Stream::Err, std::move(line), 2};
}

void run_signin_mode_if_requested(int argc, char** argv) {
  const auto mode = select_signin_mode(argc, argv);
  if (!mode) return;
  // Neither mode consults the shared sign-in switch: a script may always ask or sign out.
  signin::SigninContext context = signin::make_signin_context();
  const ModeAnswer answer = *mode == SigninMode::State ? state_mode_answer(signin::read_shared_record(context))
                                                       : signout_mode_answer(signin::sign_out_everywhere(std::move(context)));
  base::write_fully(answer.stream == ModeAnswer::Stream::Out ? STDOUT_FILENO : STDERR_FILENO, answer.line);
  std::exit(answer.status);
}

}  // namespace vexlo
