/*
 * Runs the mint, adopt and forget jobs against a scripted FakeSteps, which records the steps a job
 * takes in its trace. Each table row names a job, prepares the fake, and gives the exact trace,
 * result and log text expected; a single parameterised body compares all of them. The rows fix a
 * common order: the lock comes first, "check" comes right before a store, a delete or a logout,
 * and "release" comes last once the lock was taken. Plain tests after the table cover what the
 * fake was asked to store and the words used for outcomes and errors.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_steps.h"
#include "signin/outcome_word.h"
#include "signin/sign_out_everywhere.h"
#include "signin/signin_jobs.h"
#include "store/shared_record.h"

namespace {

using signin::JobResult;
using signin::Outcome;
using signin::SigninNetError;
using signin_test::FakeSteps;

// Picks both the job in run() and the matching text function in log_of(), so a new job needs a
// case in each.
enum class Op { Mint, Adopt, Forget };

struct Case {
  const char* name;
  Op op;
  std::string text;  // the access token or the ticket
  // Applied to a fresh FakeSteps before the job starts; it changes only what the row needs to
  // differ from the fake's defaults.
  std::function<void(FakeSteps&)> script;
  std::optional<Outcome> failure;  // none: success
  // Compared only when `failure` is empty, so failure rows carry a plain false here. For forget,
  // true means that a record was removed and false that there was none.
  bool value;                      // the success value
  // Compared as a whole, so an extra, missing or reordered step fails the row. An empty trace
  // means the job turned the text down before trying the lock.
  std::vector<std::string> trace;
  const char* log;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of its raw
// bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

// Forget takes no text, so `text` is ignored for it and its rows leave it empty.
JobResult run(Op op, FakeSteps& steps, const std::string& text) {
  switch (op) {
    case Op::Mint: return signin::mint_shared_record(steps, text);
    case Op::Adopt: return signin::adopt_shared_record(steps, text);
    case Op::Forget: return signin::forget_shared_record(steps);
  }
  // Reached only if `op` holds none of the three enumerators. No row expects Worker, so such a
  // case fails instead of passing unnoticed.
  return Outcome::Worker;
}

std::string log_of(Op op, const JobResult& result) {
  switch (op) {
    case Op::Mint: return signin::mint_log_text(result);
    case Op::Adopt: return signin::adopt_log_text(result);
    case Op::Forget: return signin::forget_log_text(result);
  }
  return {};
}

// A trace entry is the step's name, a colon and the argument as received. That shows whether a job
// altered the text: " page-access " must appear with both spaces still in place.
const std::string kMintTrace = "mint:page-access";
// In the mint rows this ticket comes from the fake's mint reply; the adopt rows pass the same text
// in themselves. One constant therefore fits both jobs.
const std::string kRedeemTrace = "redeem:ticket+/~.0123456789";

// Within a job, a failing step cuts the trace short and "release" follows directly. For example, a
// refused ticket gives lock, mint, release, with no redeem and no store. A lock that was not
// granted gives "lock" alone, because there is nothing to release.
std::vector<Case> cases() {
  // With the fake untouched, the lock is granted, the calls succeed and no record is stored.
  const auto none = [](FakeSteps&) {};
  // The stored record carries "stored-refresh-token-01", the token that the logout entries of the
  // forget rows must show.
  const auto with_record = [](FakeSteps& s) { s.record = signin_test::stored_record(); };
  return {
      // Mint.
      {"MintWrites", Op::Mint, "page-access", none, std::nullopt, true,
       {"lock", kMintTrace, kRedeemTrace, "check", "store", "release"}, "mint: shared record written"},
      {"MintBlankTokenTouchesNoLock", Op::Mint, " \t\n\xE3\x80\x80", none, Outcome::BadToken, false, {},
       "mint: bad-token"},
      {"MintEmptyToken", Op::Mint, "", none, Outcome::BadToken, false, {}, "mint: bad-token"},
      {"MintSendsTheTokenUntrimmed", Op::Mint, " page-access ", none, std::nullopt, true,
       {"lock", "mint: page-access ", kRedeemTrace, "check", "store", "release"}, "mint: shared record written"},
      {"MintBusy", Op::Mint, "page-access", [](FakeSteps& s) { s.lock_ok = false; }, Outcome::Busy, false, {"lock"},
       "mint: busy"},
      {"MintTicketRefused", Op::Mint, "page-access", [](FakeSteps& s) { s.mint_error = SigninNetError::Rejected; },
       Outcome::Refused, false, {"lock", kMintTrace, "release"}, "mint: refused"},
      {"MintTicketUnreachable", Op::Mint, "page-access",
       [](FakeSteps& s) { s.mint_error = SigninNetError::Unreachable; }, Outcome::Unavailable, false,
       {"lock", kMintTrace, "release"}, "mint: unavailable"},
      {"MintTicketBadReply", Op::Mint, "page-access", [](FakeSteps& s) { s.mint_error = SigninNetError::BadReply; },
       Outcome::BadReply, false, {"lock", kMintTrace, "release"}, "mint: bad-reply"},
      {"MintRedeemRefused", Op::Mint, "page-access", [](FakeSteps& s) { s.redeem_error = SigninNetError::Rejected; },
       Outcome::Refused, false, {"lock", kMintTrace, kRedeemTrace, "release"}, "mint: refused"},
      {"MintInvalidSessionIsNoVault", Op::Mint, "page-access",
       [](FakeSteps& s) { s.session.refresh_token = ""; }, Outcome::NoVault, false,
       {"lock", kMintTrace, kRedeemTrace, "release"}, "mint: no-vault"},
      {"MintBadUserIsNoVault", Op::Mint, "page-access", [](FakeSteps& s) { s.session.user_id = "a.b"; },
       Outcome::NoVault, false, {"lock", kMintTrace, kRedeemTrace, "release"}, "mint: no-vault"},
      {"MintStoreFails", Op::Mint, "page-access", [](FakeSteps& s) { s.store_ok = false; }, Outcome::NoVault, false,
       {"lock", kMintTrace, kRedeemTrace, "check", "store", "release"}, "mint: no-vault"},
      {"MintLockLostDuringTheCallsStoresNothing", Op::Mint, "page-access",
       [](FakeSteps& s) { s.lose_lock_after = "redeem:"; }, Outcome::Busy, false,
       {"lock", kMintTrace, kRedeemTrace, "check", "release"}, "mint: busy"},
      // Adopt.
      {"AdoptWrites", Op::Adopt, "ticket+/~.0123456789", none, std::nullopt, true,
       {"lock", kRedeemTrace, "check", "store", "release"}, "adopt: shared record written"},
      {"AdoptBlankTicket", Op::Adopt, "   ", none, Outcome::BadTicket, false, {}, "adopt: bad-ticket"},
      {"AdoptSendsTheTicketUntrimmed", Op::Adopt, "\tT0123456789abcdef ", none, std::nullopt, true,
       {"lock", "redeem:\tT0123456789abcdef ", "check", "store", "release"}, "adopt: shared record written"},
      {"AdoptBusy", Op::Adopt, "ticket", [](FakeSteps& s) { s.lock_ok = false; }, Outcome::Busy, false, {"lock"},
       "adopt: busy"},
      {"AdoptRedeemUnreachable", Op::Adopt, "ticket+/~.0123456789",
       [](FakeSteps& s) { s.redeem_error = SigninNetError::Unreachable; }, Outcome::Unavailable, false,
       {"lock", kRedeemTrace, "release"}, "adopt: unavailable"},
      {"AdoptRedeemBadReply", Op::Adopt, "ticket+/~.0123456789",
       [](FakeSteps& s) { s.redeem_error = SigninNetError::BadReply; }, Outcome::BadReply, false,
       {"lock", kRedeemTrace, "release"}, "adopt: bad-reply"},
      {"AdoptLockLostDuringTheRedeemStoresNothing", Op::Adopt, "ticket+/~.0123456789",
       [](FakeSteps& s) { s.lose_lock_after = "redeem:"; }, Outcome::Busy, false,
       {"lock", kRedeemTrace, "check", "release"}, "adopt: busy"},
      // Forget.
      {"ForgetWithRecord", Op::Forget, "", with_record, std::nullopt, true,
       {"lock", "read", "check", "logout:stored-refresh-token-01", "check", "delete", "write-stamp", "release"},
       "forget: record removed"},
      {"ForgetWithoutRecordSendsNoLogoutAndWritesNoStamp", Op::Forget, "", none, std::nullopt, false,
       {"lock", "read", "check", "delete", "release"}, "forget: no record"},
      // Removing an entry that this program cannot read (a newer program's format) still ends
      // somebody's sign-in, so the other programs are told; there was no record to log out.
      {"ForgetUnreadableEntryWritesTheStamp", Op::Forget, "", [](FakeSteps& s) { s.unreadable_entry = true; },
       std::nullopt, false, {"lock", "read", "check", "delete", "write-stamp", "release"}, "forget: no record"},
      {"ForgetLockLostDuringTheLogoutDeletesNothing", Op::Forget, "",
       [&](FakeSteps& s) {
         // Without a record there would be no logout step, and so nothing for the lock to be lost
         // after.
         with_record(s);
         // The value is a prefix of the trace entry after which the lock is gone. The logout has
         // been sent by then, but the second "check" notices the loss and the delete is skipped.
         s.lose_lock_after = "logout:";
       },
       Outcome::Busy, false, {"lock", "read", "check", "logout:stored-refresh-token-01", "check", "release"},
       "forget: busy"},
      {"ForgetBusy", Op::Forget, "", [](FakeSteps& s) { s.lock_ok = false; }, Outcome::Busy, false, {"lock"},
       "forget: busy"},
      {"ForgetReadFailureDeletesNothing", Op::Forget, "",
       [](FakeSteps& s) { s.record = signin::StoreFailure{"locked"}; }, Outcome::NoVault, false,
       {"lock", "read", "release"}, "forget: no-vault"},
      {"ForgetDeleteFailureWritesNoStamp", Op::Forget, "",
       [&](FakeSteps& s) {
         with_record(s);
         // The logout has already gone out when the delete fails. The stamp is written only after
         // a delete that succeeded, so the trace goes from "delete" straight to "release".
         s.delete_ok = false;
       },
       Outcome::NoVault, false, {"lock", "read", "check", "logout:stored-refresh-token-01", "check", "delete", "release"},
       "forget: no-vault"},
  };
}

class SigninJobs : public testing::TestWithParam<Case> {};

// Example: MintBusy sets lock_ok to false, so the trace is just "lock", the error is Busy and the
// text is "mint: busy".
TEST_P(SigninJobs, StepsOutcomeAndLogLine) {
  const Case& c = GetParam();
  FakeSteps steps;
  // Must come before run(), since the job reads the fake's settings as it goes.
  c.script(steps);
  const JobResult result = run(c.op, steps, c.text);
  EXPECT_EQ(steps.trace, c.trace);
  // Also holds for rows where the lock was not granted or not tried.
  EXPECT_FALSE(steps.lock_held) << "the lock must be released on every path";
  if (c.failure) {
    // An ASSERT, because error() on the next line is meaningful only for a failed result.
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), *c.failure);
  } else {
    ASSERT_TRUE(result.ok()) << signin::outcome_word(result.error());
    EXPECT_EQ(result.value(), c.value);
  }
  // The whole result goes in, since the text depends on the value too: a successful forget reads
  // "record removed" for true and "no record" for false.
  EXPECT_EQ(log_of(c.op, result), c.log);
}

// The row's name becomes the last part of the test name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, SigninJobs, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// A plain TEST does not use the fixture above and takes no row; the table's suite is registered
// separately as Table/SigninJobs.
TEST(SigninJobs, MintStoresTheRedeemedSession) {
  FakeSteps steps;
  // The access token and the refresh token differ, so storing the wrong one of the two would show
  // below.
  steps.session = {"user_42", "session-access", "session-refresh-token-01"};
  ASSERT_TRUE(signin::mint_shared_record(steps, "page-access").ok());
  // Stops here unless exactly one record was stored, because stored[0] is read next.
  ASSERT_EQ(steps.stored.size(), 1u);
  // Reads the text back through the store's own reader, which also proves that a later start can
  // parse what mint wrote.
  const auto written = signin::read_stored_record(steps.stored[0]);
  ASSERT_TRUE(written.has_value()) << steps.stored[0];
  EXPECT_EQ(written->user_id, "user_42");
  EXPECT_EQ(written->refresh_token, "session-refresh-token-01");
}

TEST(SigninJobs, SignOutErrorWords) {
  EXPECT_EQ(signin::sign_out_error_word(signin::SignOutError::Busy), "busy");
  EXPECT_EQ(signin::sign_out_error_word(signin::SignOutError::NoVault), "no-vault");
}

struct WordRow {
  Outcome outcome;
  const char* word;
};

// NotOwnPage is the row whose word, "no", does not follow from its enumerator. The last three
// checks fix the mapping from network errors that the table's refused, unavailable and bad-reply
// rows rely on.
TEST(OutcomeWord, EveryOutcomeHasItsWord) {
  const WordRow rows[] = {{Outcome::NotOwnPage, "no"},     {Outcome::Worker, "worker"},
                          {Outcome::BadToken, "bad-token"}, {Outcome::BadTicket, "bad-ticket"},
                          {Outcome::Busy, "busy"},          {Outcome::Refused, "refused"},
                          {Outcome::Unavailable, "unavailable"}, {Outcome::BadReply, "bad-reply"},
                          {Outcome::NoVault, "no-vault"}};
  for (const WordRow& row : rows) EXPECT_EQ(signin::outcome_word(row.outcome), row.word);
  EXPECT_EQ(signin::outcome_of(SigninNetError::Rejected), Outcome::Refused);
  EXPECT_EQ(signin::outcome_of(SigninNetError::Unreachable), Outcome::Unavailable);
  EXPECT_EQ(signin::outcome_of(SigninNetError::BadReply), Outcome::BadReply);
}

}  // namespace
