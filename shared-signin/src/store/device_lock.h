#pragma once
// The cross-process lock that serialises every change of the shared sign-in among the maker's
// desktop programs of one user: the file `device.lock` in the sign-in directory. Its existence
// means "held"; its modification time is the only thing another program reads, and a lock
// older than 20 s is taken over. The content (the holder's pid) is for people only.
//
// Blocking: these functions sleep and touch the file system. Call them on the main thread at
// start-up or on a pool thread, never where a stall matters. The lock is not re-entrant: a
// thread that holds it and asks again waits out its timeout.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "base/unique_fd.h"
#include "url/result.h"

namespace signin {

inline constexpr std::chrono::seconds kLockStaleAfter{20};
inline constexpr std::chrono::milliseconds kLockPause{40};
inline constexpr std::chrono::seconds kLockTimeout{3};  // what every caller passes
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
// dropped while held leaves the file behind until it goes stale (20 s). Move-only: it keeps the
// lock file open so that release can tell its own file from one that replaced it.
class DeviceLock {
 public:
  DeviceLock() = default;  // not held
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  // When held: removes device.lock if it is still the file this guard created (a failure is
  // ignored) and marks the guard not held. Otherwise does nothing. Never throws.
  void release() noexcept;

  std::filesystem::path path;  // full path of device.lock
  bool held = false;

 private:
  friend Result<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path&, std::chrono::nanoseconds,
                                                           const DeviceLockProbe&);
  DeviceLock(std::filesystem::path lock_path, int fd);

  base::UniqueFd fd_;  // the created file, kept open so its inode cannot be reused while we hold it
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
