#pragma once
// The command-line sign-in modes: `--vexlo-signin-state` and `--vexlo-signout` answer on the
// terminal and end the process before any window, thread or web-view setting exists.
#include <optional>
#include <string>

#include "signin/sign_out_everywhere.h"
#include "url/result.h"
#include "store/vault.h"

namespace vexlo {

enum class SigninMode { State, SignOut };

// Any thread; pure. The mode that the command line selects: an argument at any position,
// argument 0 included, equal to a switch byte for byte; the state mode wins when both are there.
std::optional<SigninMode> select_signin_mode(int argc, const char* const* argv);

// One line of answer, the stream it goes to and the exit status.
struct ModeAnswer {
  enum class Stream { Out, Err };
  Stream stream;
  std::string line;  // ends with a line feed
  int status;
};

// Any thread; pure. "shared sign-in: signed in" / "shared sign-in: signed out" (no record and a
// store failure alike), status 0.
ModeAnswer state_mode_answer(const signin::ReadRecordResult& read);
// Any thread; pure. "shared sign-in: signed out (record removed|no record)" on standard output
// with status 0, or "shared sign-in: sign-out failed (<word>)" on standard error with status 2.
ModeAnswer signout_mode_answer(const signin::Result<bool, signin::SignOutError>& result);

// Main thread, first thing in the program. When a mode is selected it runs it and ends the
// process; otherwise it returns and start-up goes on.
void run_signin_mode_if_requested(int argc, char** argv);

}  // namespace vexlo
