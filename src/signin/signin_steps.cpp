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

ReadRecordResult ContextSteps::read_record() { return read_shared_record(context_.slot); }

Result<RefreshReply, SigninNetError> ContextSteps::refresh(std::string_view refresh_token) {
  return signin::refresh(context_.client, refresh_token);
}

Result<std::string, SigninNetError> ContextSteps::mint_ticket(std::string_view access_token) {
  return signin::mint_ticket(context_.client, access_token);
}

Result<ClientSession, SigninNetError> ContextSteps::redeem_ticket(std::string_view ticket) {
  return signin::redeem_ticket(context_.client, ticket);
}

void ContextSteps::logout(std::string_view refresh_token) { signin::logout(context_.client, refresh_token); }

Result<void, StoreFailure> ContextSteps::store_record(std::string_view stored_form) {
  return vault_store(context_.slot, stored_form);
}

Result<void, StoreFailure> ContextSteps::delete_record() { return vault_delete(context_.slot); }

void ContextSteps::write_stamp() { write_signed_out_at(context_.dir); }

}  // namespace signin
