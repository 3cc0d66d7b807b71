#include "store/device_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/unique_fd.h"
#include "base/write_all.h"

namespace signin {
namespace {

using WallClock = std::chrono::system_clock;

std::string errno_text(int err) { return std::generic_category().message(err); }

// A file time far outside what the clock type can hold is clamped: far future stays live, far
// past stays stale, and no arithmetic overflows.
WallClock::time_point file_mtime(const struct stat& st) {
  constexpr std::int64_t kLimit = std::numeric_limits<WallClock::rep>::max() / 1'000'000'000 - 1;
  const std::int64_t sec = st.st_mtim.tv_sec;
  if (sec > kLimit) return WallClock::time_point::max();
  if (sec < -kLimit) return WallClock::time_point::min();
  return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(
      std::chrono::seconds(sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

enum class InodeLock { Held, Busy };

// Every removal of device.lock by this library happens while it holds an flock on the very
// inode it removes, after checking that the name still points to that inode. Two takeovers of
// the same stale file, or a takeover racing the slow holder's own release, therefore cannot
// remove a fresh lock that replaced it. The flock is invisible to the other programs, which
// see the same files and times as before. A file system without flock gives no such guarantee
// but must not make a stale lock permanent, so it falls back to the unguarded removal.
InodeLock lock_inode(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return InodeLock::Held;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return InodeLock::Busy;
    return InodeLock::Held;
  }
}

// Claims the stale file at `lock_path` and removes it. True when it was removed (the caller
// then tries to create at once); false in every other case (the caller pauses).
bool take_over_stale(const std::filesystem::path& lock_path, const std::function<WallClock::time_point()>& now) {
  base::UniqueFd fd(::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    // A file that may not be read (a holder's odd umask left it 0200) cannot be claimed by an
    // flock, but it must not block every program for good either: remove it unguarded, as on a
    // file system without flock, once it is still found stale.
    if (errno != EACCES && errno != EPERM) return false;
    struct stat named {};
    if (::stat(lock_path.c_str(), &named) != 0 || !lock_is_stale(file_mtime(named), now())) return false;
    return ::unlink(lock_path.c_str()) == 0;
  }
  if (lock_inode(fd.get()) == InodeLock::Busy) return false;  // another program is claiming it
  struct stat held {};
  struct stat named {};
  if (::fstat(fd.get(), &held) != 0 || ::stat(lock_path.c_str(), &named) != 0) return false;
  if (!same_file(held, named)) return false;  // replaced since we judged it
  if (!lock_is_stale(file_mtime(held), now())) return false;
  return ::unlink(lock_path.c_str()) == 0;
}

}  // namespace

bool lock_is_stale(WallClock::time_point mtime, WallClock::time_point now) {
  // mtime < now - 20 s: known, not in the future, and strictly older than 20 s.
  return mtime < now - kLockStaleAfter;
}

struct DeviceLock::Refresher {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

DeviceLock::DeviceLock() = default;

DeviceLock::DeviceLock(std::filesystem::path lock_path, int fd)
    : path(std::move(lock_path)), held(true), fd_(fd), taken_at_(std::chrono::steady_clock::now()) {
  // The thread touches the descriptor, never the name: once another program has replaced the
  // file, the refresh lands on this guard's own unlinked file and the new holder's stays as it is.
  auto refresher = std::make_unique<Refresher>();
  Refresher* r = refresher.get();
  const auto until = taken_at_ + kLockKeptFreshFor;
  try {
    r->thread = std::thread([r, fd, until] {
      std::unique_lock<std::mutex> lock(r->mutex);
      while (!r->wake.wait_for(lock, kLockRefreshEvery, [r] { return r->stop; })) {
        if (std::chrono::steady_clock::now() >= until) return;
        ::futimens(fd, nullptr);
      }
    });
    refresher_ = std::move(refresher);
  } catch (const std::system_error&) {
    // No thread to spare: the holder's own touches before each step still refresh the file.
  }
}

DeviceLock::DeviceLock(DeviceLock&& other) noexcept
    : path(std::move(other.path)),
      held(std::exchange(other.held, false)),
      fd_(std::move(other.fd_)),
      taken_at_(other.taken_at_),
      refresher_(std::move(other.refresher_)) {}

DeviceLock& DeviceLock::operator=(DeviceLock&& other) noexcept {
  if (this != &other) {
    stop_refreshing();
    path = std::move(other.path);
    held = std::exchange(other.held, false);
    fd_ = std::move(other.fd_);
    taken_at_ = other.taken_at_;
    refresher_ = std::move(other.refresher_);
  }
  return *this;
}

DeviceLock::~DeviceLock() { stop_refreshing(); }

void DeviceLock::stop_refreshing() noexcept {
  if (!refresher_) return;
  {
    std::lock_guard<std::mutex> lock(refresher_->mutex);
    refresher_->stop = true;
  }
  refresher_->wake.notify_all();
  // Joined before the descriptor closes, so the thread never touches a number reused by another
  // file. join() throws only for a thread that joins itself, which this one never does.
  if (refresher_->thread.joinable()) refresher_->thread.join();
  refresher_.reset();
}

bool DeviceLock::within_fresh_budget() const {
  return std::chrono::steady_clock::now() - taken_at_ < kLockKeptFreshFor;
}

void DeviceLock::touch() noexcept {
  if (!held || !fd_.valid() || !within_fresh_budget()) return;
  ::futimens(fd_.get(), nullptr);
}

bool DeviceLock::still_ours() noexcept {
  if (!held || !fd_.valid() || !within_fresh_budget()) return false;
  touch();
  struct stat mine {};
  struct stat named {};
  if (::fstat(fd_.get(), &mine) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return same_file(mine, named) && !lock_is_stale(file_mtime(mine), WallClock::now());
}

void DeviceLock::release() noexcept {
  if (!held) return;
  stop_refreshing();
  held = false;
  if (!fd_.valid()) {
    ::unlink(path.c_str());
    return;
  }
  // A takeover that is checking our file holds its flock for a few system calls only; wait for
  // it a little. If it is still busy after that, the file is being taken over and is not ours
  // to remove any more.
  bool locked = false;
  for (int i = 0; i < 100 && !locked; ++i) {
    locked = lock_inode(fd_.get()) == InodeLock::Held;
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (locked) {
    struct stat mine {};
    struct stat named {};
    if (::fstat(fd_.get(), &mine) == 0 && ::stat(path.c_str(), &named) == 0 && same_file(mine, named)) {
      ::unlink(path.c_str());
    }
  }
  fd_.reset();
}

Result<DeviceLock, LockError> acquire_device_lock(const std::filesystem::path& dir, std::chrono::nanoseconds timeout,
                                                  const DeviceLockProbe& probe) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return LockError{LockError::Kind::Io, ec.message()};
  ::chmod(dir.c_str(), 0700);  // may fail when another user owns it; that is fine

  const std::function<WallClock::time_point()> now =
      probe.wall_clock ? probe.wall_clock : std::function<WallClock::time_point()>([] { return WallClock::now(); });
  const std::filesystem::path lock_path = dir / kDeviceLockName;
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (probe.attempts != nullptr) ++*probe.attempts;
    const int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) {
      base::write_fully(fd, std::to_string(::getpid()) + "\n");  // the content is for people
      return DeviceLock(lock_path, fd);
    }
    const int err = errno;
    if (err == EINTR) continue;
    if (err != EEXIST) return LockError{LockError::Kind::Io, errno_text(err)};

    struct stat st {};
    if (::stat(lock_path.c_str(), &st) == 0 && lock_is_stale(file_mtime(st), now()) &&
        take_over_stale(lock_path, now)) {
      continue;  // removed a dead holder's lock: try again without pausing
    }
    if (std::chrono::steady_clock::now() - start >= timeout) return LockError{LockError::Kind::TimedOut, {}};
    std::this_thread::sleep_for(kLockPause);
  }
}

}  // namespace signin
