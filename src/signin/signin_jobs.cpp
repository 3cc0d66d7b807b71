#include "signin/signin_jobs.h"

#include <optional>
#include <utility>

#include "base/white_space.h"
#include "signin/signin_log.h"
#include "store/shared_record.h"
#include "store/signin_context.h"

namespace signin {
namespace {

// Common tail of mint and adopt: redeem under the lock the caller holds, then store.
JobResult redeem_and_store(SigninSteps& steps, std::string_view ticket) {
  auto session = steps.redeem_ticket(ticket);
  if (!session) return outcome_of(session.error());
  const auto record = SharedRecord::create(session->user_id, session->refresh_token);
  if (!record) return Outcome::NoVault;
  // The calls before may have taken longer than a peer waits; a lock taken over meanwhile means
  // the entry is the new holder's to write.
  if (!steps.lock_still_held()) return Outcome::Busy;
  if (!steps.store_record(shared_record_to_json(*record))) return Outcome::NoVault;
  return true;
}

std::string written_or_word(std::string_view prefix, const JobResult& result) {
  std::string text(prefix);
  text += result ? std::string_view("shared record written") : outcome_word(result.error());
  return text;
}

}  // namespace

JobResult mint_shared_record(SigninSteps& steps, std::string_view access_token) {
  if (base::is_blank(access_token)) return Outcome::BadToken;
  if (!steps.take_lock()) return Outcome::Busy;
  HeldLock held(steps);
  // The token goes out as the page sent it: trimming only decides whether there is one.
  auto ticket = steps.mint_ticket(access_token);
  if (!ticket) return outcome_of(ticket.error());
  return redeem_and_store(steps, ticket.value());
}

JobResult adopt_shared_record(SigninSteps& steps, std::string_view ticket) {
  if (base::is_blank(ticket)) return Outcome::BadTicket;
  if (!steps.take_lock()) return Outcome::Busy;
  HeldLock held(steps);
  return redeem_and_store(steps, ticket);
}

JobResult forget_shared_record(SigninSteps& steps) {
  auto removed = sign_out_everywhere(steps);
  if (!removed) return removed.error() == SignOutError::Busy ? Outcome::Busy : Outcome::NoVault;
  return removed.value();
}

std::string mint_log_text(const JobResult& result) { return written_or_word("mint: ", result); }

std::string adopt_log_text(const JobResult& result) { return written_or_word("adopt: ", result); }

std::string forget_log_text(const JobResult& result) {
  if (!result) return std::string("forget: ") + std::string(outcome_word(result.error()));
  return result.value() ? "forget: record removed" : "forget: no record";
}

JobResult run_mint_job(const std::filesystem::path& dir, const std::string& access_token) {
  ContextSteps steps(make_signin_context(dir));
  JobResult result = mint_shared_record(steps, access_token);
  signin_log(mint_log_text(result));
  return result;
}

JobResult run_adopt_job(const std::filesystem::path& dir, const std::string& ticket) {
  ContextSteps steps(make_signin_context(dir));
  JobResult result = adopt_shared_record(steps, ticket);
  signin_log(adopt_log_text(result));
  return result;
}

JobResult run_forget_job(const std::filesystem::path& dir) {
  ContextSteps steps(make_signin_context(dir));
  JobResult result = forget_shared_record(steps);
  signin_log(forget_log_text(result));
  return result;
}

}  // namespace signin
