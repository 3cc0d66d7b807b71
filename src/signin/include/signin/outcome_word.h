#pragma once
// The outcome words of the sign-in page commands: what a page's promise rejects with, and what
// the jobs log after "mint: ", "adopt: " or "forget: ". Written once, here.
#include <string_view>

#include "net/signin_endpoints.h"

namespace signin {

enum class Outcome {
  NotOwnPage,   // "no": the caller is not the application's own page
  Worker,       // "worker": the blocking job could not be joined
  BadToken,     // "bad-token": the access token is empty after trimming
  BadTicket,    // "bad-ticket": the ticket is empty after trimming
  Busy,         // "busy": the device lock was not obtained in time
  Refused,      // "refused": the server answered 401 or 403
  Unavailable,  // "unavailable": no answer, or another non-2xx status
  BadReply,     // "bad-reply": a 2xx answer that lacked what was needed
  NoVault,      // "no-vault": the credential store failed, or the values make no valid record
};

// Any thread; pure.
std::string_view outcome_word(Outcome outcome);

// Any thread; pure. How the mint and adopt jobs name a failed call to the sign-in server.
Outcome outcome_of(SigninNetError error);

}  // namespace signin
