#pragma once
// The cross-process lock that serialises every change of the shared sign-in among the maker's
// desktop programs of one user: the file `device.lock` in the sign-in directory. Its existence
// means "held"; its modification time is the only thing another program reads, and a lock
// older than 20 s is taken over. The content (the holder's pid) is for people only.
//
// Blocking: these functions sleep and touch the file system. Call them on the main thread at
// start-up or on a pool thread, never where a stall matters. The lock is not re-entrant: a
// thread that holds it and asks again waits out its timeout.
//
// A holder can be slower than the stale age (two sign-in calls of up to 16 s each, an unlock
// prompt of the keyring), so a held guard keeps the file's modification time fresh from a thread
// of its own, and a holder checks that the file is still its own before it writes. Peers read
// only that time, so they see nothing new: just a lock that does not age while its holder lives.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "url/result.h"

namespace signin {

inline constexpr std::chrono::seconds kLockStaleAfter{20};
inline constexpr std::chrono::milliseconds kLockPause{40};
inline constexpr std::chrono::seconds kLockTimeout{3};  // what every caller passes
// How often a held guard refreshes the file's time: far inside the stale age, even on a busy
// machine.
inline constexpr std::chrono::seconds kLockRefreshEvery{2};
// How long a guard keeps its file fresh at most. Every step a holder takes is bounded far below
// this; past it, a holder that hangs anyway lets the lock go stale instead of blocking every
// program of the maker for good, and no longer counts its file as its own.
inline constexpr std::chrono::seconds kLockKeptFreshFor{180};
inline constexpr const char* kDeviceLockName = "device.lock";

struct LockError {
  enum class Kind { TimedOut, Io };
  Kind kind = Kind::TimedOut;
  std::string text;  // the system's error text for Io; empty for TimedOut
};

// Test seam. `wall_clock` replaces the real-time clock for the staleness judgement; `attempts`,
// when set, counts the exclusive-create attempts.
struct DeviceLockProbe {
  std::function<std::chrono::system_clock::time_point()> wall_clock;
  int* attempts = nullptr;
};

// Returned by acquire_device_lock with `held` true. Release it explicitly on every path; a guard
// dropped while held stops refreshing and leaves the file behind until it goes stale (20 s).
// Move-only: it keeps the lock file open so that release can tell its own file from one that
// replaced it. While held, a thread of the guard refreshes the file's time every
// kLockRefreshEvery, for at most kLockKeptFreshFor.
class DeviceLock {
 public:
  DeviceLock();  // not held
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  // When held: removes device.lock if it is still the file this guard created (a failure is
  // ignored) and marks the guard not held. Otherwise does nothing. Never throws.
  void release() noexcept;

  // Sets the modification time of the file this guard created to now (nothing when not held or
  // past kLockKeptFreshFor). A file that another program has meanwhile replaced is not touched:
  // the time goes to this guard's own, already unlinked, file. Any thread; never throws.
  void touch() noexcept;

  // Touches the file and tells whether device.lock is still the file this guard created, with a
  // fresh time. False when not held, past kLockKeptFreshFor, or when the file was removed or
  // replaced (another program judged it stale and took it over). Call it right before every
  // write or delete of the shared sign-in, and write nothing when it is false. Any thread.
  bool still_ours() noexcept;

  std::filesystem::path path;  // full path of device.lock
  bool held = false;

 private:
  friend Result<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path&, std::chrono::nanoseconds,
                                                           const DeviceLockProbe&);
  DeviceLock(std::filesystem::path lock_path, int fd);
  bool within_fresh_budget() const;
  void stop_refreshing() noexcept;

  struct Refresher;

  base::UniqueFd fd_;  // the created file, kept open so its inode cannot be reused while we hold it
  std::chrono::steady_clock::time_point taken_at_{};
  std::unique_ptr<Refresher> refresher_;
};

// Creates `dir` (mode 0777 less umask, then chmod 0700, failure ignored) and takes device.lock in
// it. Waits in 40 ms pauses while a live lock exists; gives up with TimedOut once `timeout` has
// passed (so at most about timeout + 40 ms). Any thread; blocks.
Result<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir,
                                                  std::chrono::nanoseconds timeout,
                                                  const DeviceLockProbe& probe = {});

// A lock is stale when its modification time is known, not later than now, and strictly more
// than 20 s in the past (exactly 20 s is still live).
bool lock_is_stale(std::chrono::system_clock::time_point mtime, std::chrono::system_clock::time_point now);

}  // namespace signin
