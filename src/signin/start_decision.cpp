#include "signin/start_decision.h"

#include "signin/signin_log.h"
#include "url/next_path.h"
#include "store/shared_record.h"
#include "store/signin_context.h"
#include "store/signout_stamp.h"

namespace signin {

std::string_view start_reason_word(StartReason reason) {
  switch (reason) {
    case StartReason::NoRecord: return "no-record";
    case StartReason::Refused: return "refused";
    case StartReason::Offline: return "offline";
    case StartReason::Busy: return "busy";
    case StartReason::NoVault: return "no-vault";
  }
  return "offline";
}

std::string page_address(const StartDecision& decision, std::string_view start_address) {
  if (const auto* hand_off = std::get_if<StartHandOff>(&decision)) return hand_off->session_address;
  return std::string(start_address);
}

std::string start_log_text(const StartDecision& decision) {
  if (std::holds_alternative<StartOff>(decision)) return "start: off";
  if (std::holds_alternative<StartHandOff>(decision)) return "start: shared session \u2192 ticket hand-off";
  std::string text = "start: own sign-in (";
  text += start_reason_word(std::get<StartOwnSignIn>(decision).reason);
  text += ")";
  return text;
}

namespace {

StartDecision own(StartReason reason) { return StartOwnSignIn{reason}; }

// A refusal means the server no longer honours the stored sign-in: keeping the record would
// only make every later start fail the same way. Network trouble never deletes it. A holder
// whose lock was taken over during the slow calls deletes nothing: the entry may already be the
// new holder's fresh sign-in.
StartReason refused_after_delete(SigninSteps& steps) {
  if (!steps.lock_still_held()) return StartReason::Busy;
  (void)steps.delete_record();
  return StartReason::Refused;
}

}  // namespace

StartDecision decide_start(std::string_view start_address, SigninSteps& steps, std::atomic<std::int64_t>& seen) {
  // Before the lock: a sign-out made before this start must never count as "elsewhere" later.
  seen.exchange(steps.read_stamp());

  if (!steps.take_lock()) return own(StartReason::Busy);
  HeldLock held(steps);

  const ReadRecordResult read = steps.read_record();
  if (std::holds_alternative<StoreFailure>(read)) return own(StartReason::NoVault);
  if (std::holds_alternative<NoRecord>(read)) return own(StartReason::NoRecord);
  const SharedRecord& stored = std::get<SharedRecord>(read);

  auto refreshed = steps.refresh(stored.refresh_token);
  if (!refreshed) {
    if (refreshed.error() == SigninNetError::Rejected) return own(refused_after_delete(steps));
    return own(StartReason::Offline);
  }

  // The server rotated the refresh token: store it before anything else can fail, or the next
  // start would present a token the server has already retired.
  const auto rotated = SharedRecord::create(stored.user_id, refreshed->refresh_token);
  if (!rotated) return own(StartReason::NoVault);
  if (!steps.lock_still_held()) return own(StartReason::Busy);
  if (!steps.store_record(shared_record_to_json(*rotated))) return own(StartReason::NoVault);

  auto ticket = steps.mint_ticket(refreshed->token);
  if (!ticket) {
    if (ticket.error() == SigninNetError::Rejected) return own(refused_after_delete(steps));
    return own(StartReason::Offline);
  }
  return StartHandOff{session_url(ticket.value(), normalize_next(start_address))};
}

std::string start_decision(std::string_view start_address) {
  StartDecision decision = StartOff{};
  if (shared_signin_enabled()) {
    ContextSteps steps(make_signin_context());
    decision = decide_start(start_address, steps, seen_signed_out_at);
  }
  // decide_start has released the lock by now: the line comes after the release.
  signin_log(start_log_text(decision));
  return page_address(decision, start_address);
}

}  // namespace signin
