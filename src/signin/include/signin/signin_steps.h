#pragma once
// The store, lock, stamp and network steps that the sign-in operations are made of, behind one
// interface, so that the order and the outcome rules of each operation can be checked without a
// credential store or a server. `ContextSteps` is the real thing over a SigninContext.
//
// Threading: a steps object belongs to the one thread that runs its operation (the context's
// HTTP client is single-threaded); every step blocks.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/signin_endpoints.h"
#include "store/device_lock.h"
#include "url/result.h"
#include "store/signin_context.h"
#include "store/vault.h"

namespace signin {

class SigninSteps {
 public:
  virtual ~SigninSteps() = default;

  virtual std::int64_t read_stamp() = 0;
  // Takes the device lock with the context's timeout; false for every lock failure.
  virtual bool take_lock() = 0;
  // Releases the lock that take_lock took; nothing when none is held.
  virtual void release_lock() = 0;
  // True when the lock that take_lock took is still this holder's own (another program may have
  // judged it stale and taken it over). Asked right before every write, delete or sign-out call:
  // a holder that lost the lock changes nothing.
  virtual bool lock_still_held() = 0;
  virtual ReadRecordResult read_record() = 0;
  virtual Result<RefreshReply, SigninNetError> refresh(std::string_view refresh_token) = 0;
  virtual Result<std::string, SigninNetError> mint_ticket(std::string_view access_token) = 0;
  virtual Result<ClientSession, SigninNetError> redeem_ticket(std::string_view ticket) = 0;
  // Best effort; every outcome is ignored.
  virtual void logout(std::string_view refresh_token) = 0;
  virtual Result<void, StoreFailure> store_record(std::string_view stored_form) = 0;
  // True when an entry was removed, false when there was none.
  virtual Result<bool, StoreFailure> delete_record() = 0;
  virtual void write_stamp() = 0;
};

// Releases the lock on every way out of the scope that took it.
class HeldLock {
 public:
  explicit HeldLock(SigninSteps& steps) : steps_(steps) {}
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { steps_.release_lock(); }

 private:
  SigninSteps& steps_;
};

class ContextSteps final : public SigninSteps {
 public:
  explicit ContextSteps(SigninContext context) : context_(std::move(context)) {}
  ContextSteps(const ContextSteps&) = delete;
  ContextSteps& operator=(const ContextSteps&) = delete;
  // A lock still held here (an operation that forgot) is released rather than left to go stale.
  ~ContextSteps() override { lock_.release(); }

  std::int64_t read_stamp() override;
  bool take_lock() override;
  void release_lock() override;
  bool lock_still_held() override;
  ReadRecordResult read_record() override;
  Result<RefreshReply, SigninNetError> refresh(std::string_view refresh_token) override;
  Result<std::string, SigninNetError> mint_ticket(std::string_view access_token) override;
  Result<ClientSession, SigninNetError> redeem_ticket(std::string_view ticket) override;
  void logout(std::string_view refresh_token) override;
  Result<void, StoreFailure> store_record(std::string_view stored_form) override;
  Result<bool, StoreFailure> delete_record() override;
  void write_stamp() override;

 private:
  // Before every store and network step, besides the guard's own refreshing: a holder never
  // starts a step of up to 16 s with a lock that is already ageing.
  void keep_lock_fresh() { lock_.touch(); }

  SigninContext context_;
  DeviceLock lock_;
};

}  // namespace signin
