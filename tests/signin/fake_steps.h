#pragma once
// Scripted sign-in steps: each step answers what the test set and appends its name (with the
// text it was given, where it takes one) to `trace`, so a test reads the order of the steps.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "signin/signin_steps.h"

namespace signin_test {

struct FakeSteps final : signin::SigninSteps {
  std::vector<std::string> trace;

  std::int64_t stamp = 0;
  bool lock_ok = true;
  signin::ReadRecordResult record = signin::NoRecord{};
  std::optional<signin::SigninNetError> refresh_error;
  signin::RefreshReply refresh_reply{"access-from-refresh", "rotated-refresh-token-0001"};
  std::optional<signin::SigninNetError> mint_error;
  std::string ticket = "ticket+/~.0123456789";
  std::optional<signin::SigninNetError> redeem_error;
  signin::ClientSession session{"user_42", "session-access", "session-refresh-token-01"};
  bool store_ok = true;
  bool delete_ok = true;
  std::vector<std::string> stored;  // every text store_record was given

  // A step whose trace entry starts with this text loses the lock once it has run (another
  // program took the file over while the step was slow); empty: the lock is never lost.
  std::string lose_lock_after;
  // The entry holds something that is not a record this program reads (a newer format): the
  // delete still removes it.
  bool unreadable_entry = false;

  bool lock_held = false;
  bool lock_lost = false;

  std::int64_t read_stamp() override;
  bool take_lock() override;
  void release_lock() override;
  bool lock_still_held() override;
  signin::ReadRecordResult read_record() override;
  signin::Result<signin::RefreshReply, signin::SigninNetError> refresh(std::string_view refresh_token) override;
  signin::Result<std::string, signin::SigninNetError> mint_ticket(std::string_view access_token) override;
  signin::Result<signin::ClientSession, signin::SigninNetError> redeem_ticket(std::string_view ticket) override;
  void logout(std::string_view refresh_token) override;
  signin::Result<void, signin::StoreFailure> store_record(std::string_view stored_form) override;
  signin::Result<bool, signin::StoreFailure> delete_record() override;
  void write_stamp() override;

 private:
  void step(std::string entry);
};

// A valid stored record.
signin::SharedRecord stored_record(std::string user_id = "user_7", std::string refresh_token = "stored-refresh-token-01");

}  // namespace signin_test
