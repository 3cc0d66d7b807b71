#include "fake_steps.h"

namespace signin_test {

using signin::Result;
using signin::SigninNetError;

std::int64_t FakeSteps::read_stamp() {
  trace.push_back("stamp");
  return stamp;
}

bool FakeSteps::take_lock() {
  trace.push_back("lock");
  lock_held = lock_ok;
  return lock_ok;
}

void FakeSteps::release_lock() {
  // Only a real release counts: releasing a lock that is not held is a no-op of the guard.
  if (!lock_held) return;
  lock_held = false;
  trace.push_back("release");
}

signin::ReadRecordResult FakeSteps::read_record() {
  trace.push_back("read");
  return record;
}

Result<signin::RefreshReply, SigninNetError> FakeSteps::refresh(std::string_view refresh_token) {
  trace.push_back("refresh:" + std::string(refresh_token));
  if (refresh_error) return *refresh_error;
  return refresh_reply;
}

Result<std::string, SigninNetError> FakeSteps::mint_ticket(std::string_view access_token) {
  trace.push_back("mint:" + std::string(access_token));
  if (mint_error) return *mint_error;
  return ticket;
}

Result<signin::ClientSession, SigninNetError> FakeSteps::redeem_ticket(std::string_view given) {
  trace.push_back("redeem:" + std::string(given));
  if (redeem_error) return *redeem_error;
  return session;
}

void FakeSteps::logout(std::string_view refresh_token) { trace.push_back("logout:" + std::string(refresh_token)); }

Result<void, signin::StoreFailure> FakeSteps::store_record(std::string_view stored_form) {
  trace.push_back("store");
  stored.emplace_back(stored_form);
  if (!store_ok) return signin::StoreFailure{"store failed"};
  return {};
}

Result<void, signin::StoreFailure> FakeSteps::delete_record() {
  trace.push_back("delete");
  if (!delete_ok) return signin::StoreFailure{"delete failed"};
  return {};
}

void FakeSteps::write_stamp() { trace.push_back("write-stamp"); }

signin::SharedRecord stored_record(std::string user_id, std::string refresh_token) {
  signin::SharedRecord record;
  record.user_id = std::move(user_id);
  record.refresh_token = std::move(refresh_token);
  record.updated_at = 5;
  return record;
}

}  // namespace signin_test
