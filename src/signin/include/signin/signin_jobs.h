#pragma once
// The blocking work of the sign-in page commands, each run as one job on the async runtime's
// blocking pool: mint (share the page's own sign-in), adopt (take a handed-over ticket) and
// forget (sign out everywhere). Each job logs its one line and gives success or its outcome word.
#include <filesystem>
#include <string>
#include <string_view>

#include "signin/outcome_word.h"
#include "signin/sign_out_everywhere.h"
#include "signin/signin_steps.h"
#include "url/result.h"

namespace signin {

using JobResult = Result<bool, Outcome>;

// The thread that owns `steps`; blocks. The operations without their log line.
//   mint:  a blank access token is BadToken (no lock); under the lock, mint a ticket with the
//          token as sent, redeem it, and store the session as the shared record.
//   adopt: as mint without minting: a blank ticket is BadTicket; redeem the ticket as sent.
// Both answer true on success, and Busy without storing when the lock was taken over meanwhile.
JobResult mint_shared_record(SigninSteps& steps, std::string_view access_token);
JobResult adopt_shared_record(SigninSteps& steps, std::string_view ticket);
// sign_out_everywhere with its errors as outcome words; true when a record was removed.
JobResult forget_shared_record(SigninSteps& steps);

// Any thread; pure. The log texts: "mint: shared record written" / "mint: <word>", the same
// with "adopt: ", and "forget: record removed" / "forget: no record" / "forget: <word>".
std::string mint_log_text(const JobResult& result);
std::string adopt_log_text(const JobResult& result);
std::string forget_log_text(const JobResult& result);

// Blocking-pool threads. Build the rest of the sign-in context for `dir` on the calling thread,
// run the operation, log its line and answer.
JobResult run_mint_job(const std::filesystem::path& dir, const std::string& access_token);
JobResult run_adopt_job(const std::filesystem::path& dir, const std::string& ticket);
JobResult run_forget_job(const std::filesystem::path& dir);

}  // namespace signin
