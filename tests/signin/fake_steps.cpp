#include "fake_steps.h"

namespace signin_test {

using signin::Result;
using signin::SigninNetError;

void FakeSteps::step(std::string entry) {
  const bool loses = !lose_lock_after.empty() && entry.rfind(lose_lock_after, 0) == 0;
  trace.push_back(std::move(entry));
  if (loses) lock_lost = true;
}

std::int64_t FakeSteps::read_stamp() {
  step("stamp");
  return stamp;
}

bool FakeSteps::take_lock() {
  step("lock");
  lock_held = lock_ok;
  return lock_ok;
}

void FakeSteps::release_lock() {
  // Only a real release counts: releasing a lock that is not held is a no-op of the guard.
  if (!lock_held) return;
  lock_held = false;
  step("release");
}

bool FakeSteps::lock_still_held() {
  step("check");
  return lock_held && !lock_lost;
}

signin::ReadRecordResult FakeSteps::read_record() {
  step("read");
  return record;
}

Result<signin::RefreshReply, SigninNetError> FakeSteps::refresh(std::string_view refresh_token) {
  step("refresh:" + std::string(refresh_token));
  if (refresh_error) return *refresh_error;
  return refresh_reply;
}

Result<std::string, SigninNetError> FakeSteps::mint_ticket(std::string_view access_token) {
  step("mint:" + std::string(access_token));
  if (mint_error) return *mint_error;
  return ticket;
}

Result<signin::ClientSession, SigninNetError> FakeSteps::redeem_ticket(std::string_view given) {
  step("redeem:" + std::string(given));
  if (redeem_error) return *redeem_error;
  return session;
}

void FakeSteps::logout(std::string_view refresh_token) { step("logout:" + std::string(refresh_token)); }

Result<void, signin::StoreFailure> FakeSteps::store_record(std::string_view stored_form) {
  step("store");
  stored.emplace_back(stored_form);
  if (!store_ok) return signin::StoreFailure{"store failed"};
  return {};
}

Result<bool, signin::StoreFailure> FakeSteps::delete_record() {
  step("delete");
  if (!delete_ok) return signin::StoreFailure{"delete failed"};
  return std::holds_alternative<signin::SharedRecord>(record) || unreadable_entry;
}

void FakeSteps::write_stamp() { step("write-stamp"); }

signin::SharedRecord stored_record(std::string user_id, std::string refresh_token) {
  signin::SharedRecord record;
  record.user_id = std::move(user_id);
  record.refresh_token = std::move(refresh_token);
  record.updated_at = 5;
  return record;
}

}  // namespace signin_test
