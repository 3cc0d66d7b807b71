#include "signin/signin_steps.h"

#include "store/signout_stamp.h"

namespace signin {

std::int64_t ContextSteps::read_stamp() { return read_signed_out_at(context_.dir); }

bool ContextSteps::take_lock() {
  auto taken = acquire_device_lock(context_.dir, context_.lock_timeout);
  if (!taken) return false;
  lock_ = std::move(taken.value());
  return true;
}

void ContextSteps::release_lock() { lock_.release(); }

bool ContextSteps::lock_still_held() { return lock_.still_ours(); }

ReadRecordResult ContextSteps::read_record() {
  keep_lock_fresh();
  return read_shared_record(context_.slot);
}

Result<RefreshReply, SigninNetError> ContextSteps::refresh(std::string_view refresh_token) {
  keep_lock_fresh();
  return signin::refresh(context_.client, refresh_token);
}

Result<std::string, SigninNetError> ContextSteps::mint_ticket(std::string_view access_token) {
  keep_lock_fresh();
  return signin::mint_ticket(context_.client, access_token);
}

Result<ClientSession, SigninNetError> ContextSteps::redeem_ticket(std::string_view ticket) {
  keep_lock_fresh();
  return signin::redeem_ticket(context_.client, ticket);
}

void ContextSteps::logout(std::string_view refresh_token) {
  keep_lock_fresh();
  signin::logout(context_.client, refresh_token);
}

Result<void, StoreFailure> ContextSteps::store_record(std::string_view stored_form) {
  keep_lock_fresh();
  return vault_store(context_.slot, stored_form);
}

Result<bool, StoreFailure> ContextSteps::delete_record() {
  keep_lock_fresh();
  return vault_delete(context_.slot);
}

void ContextSteps::write_stamp() {
  keep_lock_fresh();
  write_signed_out_at(context_.dir);
}

}  // namespace signin
