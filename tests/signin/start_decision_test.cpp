/*
 * Runs decide_start against a scripted FakeSteps and checks the order of its steps, the decision
 * and the page address built from it. A full run reads the stamp, takes the lock, reads the
 * record, refreshes, stores the rotated token, mints a ticket and releases the lock. It ends in a
 * hand-off; a run that stops earlier ends in the user's own sign-in with a reason. The table
 * covers the step order and the reasons, and the plain tests cover addresses, stored content and
 * the remembered stamp.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fake_steps.h"
#include "signin/start_decision.h"
#include "store/shared_record.h"

namespace {

using signin::SigninNetError;
using signin::StartReason;
using signin_test::FakeSteps;

// Has both a path and a query, because a hand-off must carry the two of them, encoded, in its
// `next` parameter.
constexpr const char* kPanel = "https://panel.vexlo.test/app/dravik-lab?standalone=1&sv=1.0.0.2";

struct Case {
  const char* name;
  std::function<void(FakeSteps&)> script;
  std::optional<StartReason> reason;  // none: a hand-off
  // Every row begins with "stamp" and then "lock", so the stamp is read even when the lock is not
  // granted.
  std::vector<std::string> trace;
  const char* log;
};

void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

// Carries the token of the stored record, which proves that the refresh uses what was read.
const std::string kRefresh = "refresh:stored-refresh-token-01";
// Carries the access token from the fake's refresh reply, so the ticket is seen to depend on the
// refresh.
const std::string kMint = "mint:access-from-refresh";

// The rows follow the run from its first step to its last. Only a clear refusal by the server
// deletes the record; a network fault or an unusable reply leaves it for a later start.
std::vector<Case> cases() {
  // Needed by each row that goes past "read"; without a record the run stops there with NoRecord.
  const auto with_record = [](FakeSteps& s) { s.record = signin_test::stored_record(); };
  return {
      {"NoRecordMakesNoCall", [](FakeSteps&) {}, StartReason::NoRecord, {"stamp", "lock", "read", "release"},
       "start: own sign-in (no-record)"},
      {"StoreFailureIsNoVault", [](FakeSteps& s) { s.record = signin::StoreFailure{"no bus"}; }, StartReason::NoVault,
       {"stamp", "lock", "read", "release"}, "start: own sign-in (no-vault)"},
      {"LockNotTakenTouchesNothing", [](FakeSteps& s) { s.lock_ok = false; }, StartReason::Busy, {"stamp", "lock"},
       "start: own sign-in (busy)"},
      {"RefreshRefusedDeletesTheRecord",
       [&](FakeSteps& s) {
         with_record(s);
         // A refusal means the stored token is of no more use, so the record is deleted, after a
         // "check" that the lock is still held.
         s.refresh_error = SigninNetError::Rejected;
       },
       StartReason::Refused, {"stamp", "lock", "read", kRefresh, "check", "delete", "release"}, "start: own sign-in (refused)"},
      {"RefreshRefusedAndDeleteFailingIsStillRefused",
       [&](FakeSteps& s) {
         with_record(s);
         s.refresh_error = SigninNetError::Rejected;
         // The reason stays Refused: a failed delete does not turn into NoVault here, unlike a
         // failed store.
         s.delete_ok = false;
       },
       StartReason::Refused, {"stamp", "lock", "read", kRefresh, "check", "delete", "release"}, "start: own sign-in (refused)"},
      {"RefreshUnreachableKeepsTheRecord",
       [&](FakeSteps& s) {
         with_record(s);
         // No answer says nothing about the token, so neither "check" nor "delete" appears in the
         // trace.
         s.refresh_error = SigninNetError::Unreachable;
       },
       StartReason::Offline, {"stamp", "lock", "read", kRefresh, "release"}, "start: own sign-in (offline)"},
      {"RefreshBadReplyKeepsTheRecord",
       [&](FakeSteps& s) {
         with_record(s);
         // Shares Offline with the unreachable case, whereas the mint and adopt jobs report a bad
         // reply as an outcome of its own.
         s.refresh_error = SigninNetError::BadReply;
       },
       StartReason::Offline, {"stamp", "lock", "read", kRefresh, "release"}, "start: own sign-in (offline)"},
      {"RotatedTokenBreakingTheRulesIsNoVaultAndNotStored",
       [&](FakeSteps& s) {
         with_record(s);
         // The refresh itself succeeds, but this token is turned down before "check" and "store",
         // so the old record is not overwritten.
         s.refresh_reply.refresh_token = "short";
       },
       StartReason::NoVault, {"stamp", "lock", "read", kRefresh, "release"}, "start: own sign-in (no-vault)"},
      {"StoreFailingIsNoVault",
       [&](FakeSteps& s) {
         with_record(s);
         // No ticket is requested after a failed store: the run ends before the mint step.
         s.store_ok = false;
       },
       StartReason::NoVault, {"stamp", "lock", "read", kRefresh, "check", "store", "release"}, "start: own sign-in (no-vault)"},
      {"TicketRefusedDeletesTheRotatedRecord",
       [&](FakeSteps& s) {
         with_record(s);
         // The rotated token was stored before the ticket was asked for, so the delete removes
         // that new record. It needs a second "check", because the lock may have been lost during
         // the mint call.
         s.mint_error = SigninNetError::Rejected;
       },
       StartReason::Refused, {"stamp", "lock", "read", kRefresh, "check", "store", kMint, "check", "delete", "release"},
       "start: own sign-in (refused)"},
      {"TicketUnavailableKeepsTheRotatedRecord",
       [&](FakeSteps& s) {
         with_record(s);
         // The rotated record stays in place, so the next start can refresh with it.
         s.mint_error = SigninNetError::Unreachable;
       },
       StartReason::Offline, {"stamp", "lock", "read", kRefresh, "check", "store", kMint, "release"},
       "start: own sign-in (offline)"},
      {"TicketBadReplyKeepsTheRotatedRecord",
       [&](FakeSteps& s) {
         with_record(s);
         s.mint_error = SigninNetError::BadReply;
       },
       StartReason::Offline, {"stamp", "lock", "read", kRefresh, "check", "store", kMint, "release"},
       "start: own sign-in (offline)"},
      // A holder slower than the stale age whose lock a peer took over meanwhile: the entry may
      // now hold the peer's fresh sign-in, so nothing is stored or deleted.
      {"LockLostDuringTheRefreshStoresNothing",
       [&](FakeSteps& s) {
         with_record(s);
         // The refresh succeeded, yet its token is dropped, because "check" fails before the
         // store.
         s.lose_lock_after = "refresh:";
       },
       StartReason::Busy, {"stamp", "lock", "read", kRefresh, "check", "release"}, "start: own sign-in (busy)"},
      {"LockLostBeforeARefusedRefreshDeletesNothing",
       [&](FakeSteps& s) {
         with_record(s);
         s.refresh_error = SigninNetError::Rejected;
         // The same refusal as in RefreshRefusedDeletesTheRecord, but the failed "check" turns the
         // reason from Refused into Busy.
         s.lose_lock_after = "refresh:";
       },
       StartReason::Busy, {"stamp", "lock", "read", kRefresh, "check", "release"}, "start: own sign-in (busy)"},
      {"LockLostBeforeARefusedTicketDeletesNothing",
       [&](FakeSteps& s) {
         with_record(s);
         s.mint_error = SigninNetError::Rejected;
         // The loss comes after the store, so the first "check" and "store" still appear and only
         // the delete is held back.
         s.lose_lock_after = "mint:";
       },
       StartReason::Busy, {"stamp", "lock", "read", kRefresh, "check", "store", kMint, "check", "release"},
       "start: own sign-in (busy)"},
      {"HandOff", with_record, std::nullopt, {"stamp", "lock", "read", kRefresh, "check", "store", kMint, "release"},
       "start: shared session \xE2\x86\x92 ticket hand-off"},
  };
}

class StartDecisionOrder : public testing::TestWithParam<Case> {};

TEST_P(StartDecisionOrder, StepsOutcomeAndLogLine) {
  const Case& c = GetParam();
  FakeSteps steps;
  // Differs from the 99 that `seen` starts with, so finding 1234 afterwards proves that
  // decide_start wrote it.
  steps.stamp = 1234;
  c.script(steps);
  std::atomic<std::int64_t> seen{99};

  const signin::StartDecision decision = signin::decide_start(kPanel, steps, seen);

  EXPECT_EQ(steps.trace, c.trace);
  EXPECT_FALSE(steps.lock_held) << "the lock must be released on every path";
  // Taken before the lock, on every path: a sign-out older than this start never counts later.
  EXPECT_EQ(seen.load(), 1234);
  EXPECT_EQ(signin::start_log_text(decision), c.log);
  if (c.reason) {
    ASSERT_TRUE(std::holds_alternative<signin::StartOwnSignIn>(decision));
    EXPECT_EQ(std::get<signin::StartOwnSignIn>(decision).reason, *c.reason);
    // For the user's own sign-in the start address comes back unchanged.
    EXPECT_EQ(signin::page_address(decision, kPanel), kPanel);
  } else {
    // The address of a hand-off is checked by the tests below, so the variant's type is enough
    // here.
    ASSERT_TRUE(std::holds_alternative<signin::StartHandOff>(decision));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StartDecisionOrder, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// Follows the fake's default ticket "ticket+/~.0123456789" into the query: "+" becomes %2B and "/"
// becomes %2F, while "~" and "." stay as they are. In `next`, the "?", "=" and "&" of the panel
// address are encoded too, so they cannot end the parameter early.
TEST(StartDecision, HandOffAddressCarriesTheTicketAndTheEncodedPanelPath) {
  FakeSteps steps;
  steps.record = signin_test::stored_record();
  std::atomic<std::int64_t> seen{0};
  const auto decision = signin::decide_start(kPanel, steps, seen);
  EXPECT_EQ(signin::page_address(decision, kPanel),
            "https://panel.vexlo.test/api/sso/session?ticket=ticket%2B%2F~.0123456789"
            "&next=%2Fapp%2Fdravik-lab%3Fstandalone%3D1%26sv%3D1.0.0.2");
}

TEST(StartDecision, StoresTheRotatedTokenUnderTheStoredUser) {
  FakeSteps steps;
  // The user is set only here, in the stored record, so finding "user_7" in the new record shows
  // that it was carried over.
  steps.record = signin_test::stored_record("user_7", "stored-refresh-token-01");
  steps.refresh_reply.refresh_token = "rotated-refresh-token-0002";
  steps.mint_error = SigninNetError::Unreachable;  // what follows the store cannot undo it
  std::atomic<std::int64_t> seen{0};
  (void)signin::decide_start(kPanel, steps, seen);
  ASSERT_EQ(steps.stored.size(), 1u);
  const auto written = signin::read_stored_record(steps.stored[0]);
  ASSERT_TRUE(written.has_value()) << steps.stored[0];
  EXPECT_EQ(written->user_id, "user_7");
  EXPECT_EQ(written->refresh_token, "rotated-refresh-token-0002");
  // rfind with position 0 matches only at the very start, which makes this a prefix test. It fixes
  // the order of the members and leaves the value of updated_at open.
  EXPECT_EQ(steps.stored[0].rfind(R"({"v":1,"user_id":"user_7","refresh_token":"rotated-refresh-token-0002","updated_at":)", 0),
            0u);
}

TEST(StartDecision, TicketIsMintedWithTheRefreshedAccessToken) {
  FakeSteps steps;
  steps.record = signin_test::stored_record();
  // The space shows that the token reaches the mint step unaltered.
  steps.refresh_reply.token = "fresh access";
  std::atomic<std::int64_t> seen{0};
  (void)signin::decide_start(kPanel, steps, seen);
  EXPECT_NE(std::find(steps.trace.begin(), steps.trace.end(), "mint:fresh access"), steps.trace.end());
}

TEST(StartDecision, SeenStampIsReplacedNotMaximised) {
  // An exchange: a stamp file that went backwards (another machine's clock) still becomes the
  // value this process compares against.
  FakeSteps steps;
  steps.stamp = 10;
  // Higher than the file's stamp of 10, so keeping the larger of the two would leave 500 and fail.
  std::atomic<std::int64_t> seen{500};
  (void)signin::decide_start(kPanel, steps, seen);
  EXPECT_EQ(seen.load(), 10);
}

TEST(StartDecision, NextPathComesFromTheStartAddress) {
  FakeSteps steps;
  steps.record = signin_test::stored_record();
  steps.ticket = "0123456789abcdef";
  std::atomic<std::int64_t> seen{0};
  const auto decision = signin::decide_start("https://panel.vexlo.test:8443/app/x?q=a b#top", steps, seen);
  // The second argument plays no part in a hand-off, because `next` was settled by decide_start.
  // The space in "a b" becomes %20, and the fragment is kept as %23top.
  EXPECT_EQ(signin::page_address(decision, "unused"),
            "https://panel.vexlo.test/api/sso/session?ticket=0123456789abcdef&next=%2Fapp%2Fx%3Fq%3Da%20b%23top");
}

struct WordCase {
  StartReason reason;
  int number;
  const char* word;
};

// Fixes the numbers as well as the words, so reordering the enumerators fails here.
TEST(StartDecision, ReasonWordsAndLogLines) {
  const WordCase rows[] = {{StartReason::NoRecord, 0, "no-record"},
                           {StartReason::Refused, 1, "refused"},
                           {StartReason::Offline, 2, "offline"},
                           {StartReason::Busy, 3, "busy"},
                           {StartReason::NoVault, 4, "no-vault"}};
  for (const WordCase& row : rows) {
    EXPECT_EQ(static_cast<int>(row.reason), row.number) << row.word;
    EXPECT_EQ(signin::start_reason_word(row.reason), row.word);
    EXPECT_EQ(signin::start_log_text(signin::StartOwnSignIn{row.reason}),
              std::string("start: own sign-in (") + row.word + ")");
  }
  // StartOff has a line of its own without a reason, and like the user's own sign-in it leaves the
  // address alone.
  EXPECT_EQ(signin::start_log_text(signin::StartOff{}), "start: off");
  EXPECT_EQ(signin::page_address(signin::StartOff{}, kPanel), kPanel);
}

}  // namespace
