#pragma once
// Sign-out everywhere: the shared record is deleted for every program of the maker, the server
// is asked to end the user's sessions, and a new sign-out stamp tells the running programs to
// drop their own sessions. Shared by the two forget commands and the command-line sign-out.
#include <string_view>

#include "signin/signin_steps.h"
#include "url/result.h"
#include "store/signin_context.h"

namespace signin {

enum class SignOutError {
  Busy,     // "busy": the device lock was not obtained in time, or was lost to a takeover
  NoVault,  // "no-vault": the credential store failed to read or to delete
};

// Any thread; pure.
std::string_view sign_out_error_word(SignOutError error);

// The thread that owns `steps`; blocks. Under the device lock: reads the record, asks the server
// to log out everywhere when there is one (best effort), deletes the entry and, when a record
// was read or the delete removed an entry (one this program cannot read included), writes a new
// sign-out stamp. A lock that is no longer this holder's own before the logout or the delete
// makes it Busy with nothing changed. Answers whether a record was present. Released on every
// path.
Result<bool, SignOutError> sign_out_everywhere(SigninSteps& steps);

// The same over a context; the thread that owns it.
Result<bool, SignOutError> sign_out_everywhere(SigninContext context);

}  // namespace signin
