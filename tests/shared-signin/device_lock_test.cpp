// The device lock: its file protocol inside one process with a controlled clock, and across
// real processes.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_process.h"
#include "store/device_lock.h"

namespace signin {
namespace {

using namespace std::chrono_literals;
using signin_test::Child;
using signin_test::SpawnOptions;
using signin_test::TempDir;
using signin_test::read_file;
using signin_test::write_file;
using SysTime = std::chrono::system_clock::time_point;
using Steady = std::chrono::steady_clock;

// A fixed wall-clock moment with a nanosecond part, so the 20 s boundary can be hit exactly.
const SysTime kNow = SysTime(std::chrono::seconds(1'800'000'000) + std::chrono::nanoseconds(123'456'789));

bool change_mtime(const std::filesystem::path& path, SysTime t) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
  struct timespec times[2];
  times[0].tv_sec = ns / 1'000'000'000;
  times[0].tv_nsec = ns % 1'000'000'000;
  times[1] = times[0];
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

void set_mtime(const std::filesystem::path& path, SysTime t) { ASSERT_TRUE(change_mtime(path, t)) << path; }

// A lock file as a holder that is gone left it.
void leave_lock(const std::filesystem::path& dir, SysTime mtime) {
  std::filesystem::create_directories(dir);
  write_file(dir / "device.lock", "99999\n");
  set_mtime(dir / "device.lock", mtime);
}

struct StaleCase {
  const char* name;
  std::chrono::nanoseconds age;  // now - mtime
  bool stale;
};

TEST(DeviceLock, StalenessBoundaryIsStrictlyMoreThanTwentySeconds) {
  const StaleCase cases[] = {
      {"fresh", 0ns, false},
      {"19.999999999 s", 20s - 1ns, false},
      {"exactly 20 s", 20s, false},
      {"20 s and 1 ns", 20s + 1ns, true},
      {"an hour", 3600s, true},
      {"1 ns in the future", -1ns, false},
      {"a day in the future", -86400s, false},
  };
  for (const auto& c : cases) EXPECT_EQ(lock_is_stale(kNow - c.age, kNow), c.stale) << c.name;
  EXPECT_TRUE(lock_is_stale(SysTime::min(), kNow));
  EXPECT_FALSE(lock_is_stale(SysTime::max(), kNow));
}

struct FileAgeCase {
  const char* name;
  std::chrono::nanoseconds age;
  bool taken_over;
};

TEST(DeviceLock, LockFileAgeDecidesTakeover) {
  const FileAgeCase cases[] = {
      {"exactly 20 s old is live", 20s, false},
      {"20 s and 1 ns old is stale", 20s + 1ns, true},
      {"dated 1 s in the future is live", -1s, false},
      {"dated far in the future is live", -std::chrono::hours(24 * 365 * 100), false},
      {"before the epoch is stale", std::chrono::duration_cast<std::chrono::nanoseconds>(kNow.time_since_epoch()) + 10s, true},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    const auto dir = tmp.path() / "signin";
    leave_lock(dir, kNow - c.age);
    int attempts = 0;
    const auto start = Steady::now();
    auto lock = acquire_device_lock(dir, 0ns, DeviceLockProbe{[] { return kNow; }, &attempts});
    const auto elapsed = Steady::now() - start;
    if (c.taken_over) {
      ASSERT_TRUE(lock.ok()) << c.name;
      EXPECT_EQ(attempts, 2) << c.name;    // the failed create and the one after the removal
      EXPECT_LT(elapsed, kLockPause) << c.name;  // taken over without a pause
      EXPECT_EQ(read_file(dir / "device.lock"), std::to_string(::getpid()) + "\n") << c.name;
      lock->release();
    } else {
      ASSERT_FALSE(lock.ok()) << c.name;
      EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut) << c.name;
      EXPECT_EQ(attempts, 1) << c.name;
      EXPECT_EQ(read_file(dir / "device.lock"), "99999\n") << c.name;  // left alone
    }
  }
}

TEST(DeviceLock, StaleLockByTheRealClockIsTakenOver) {
  TempDir tmp;
  leave_lock(tmp.path(), std::chrono::system_clock::now() - 25s);
  auto lock = acquire_device_lock(tmp.path(), 0ns);
  ASSERT_TRUE(lock.ok());
  lock->release();
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "device.lock"));
}

TEST(DeviceLock, LockDatedInTheFutureByTheRealClockIsLiveUntilTheTimeout) {
  TempDir tmp;
  leave_lock(tmp.path(), std::chrono::system_clock::now() + 3600s);
  const auto start = Steady::now();
  auto lock = acquire_device_lock(tmp.path(), 300ms);
  EXPECT_GE(Steady::now() - start, 300ms);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  EXPECT_EQ(read_file(tmp.path() / "device.lock"), "99999\n");
}

TEST(DeviceLock, CreatesThePrivateDirectoryAndTheLockFile) {
  TempDir tmp;
  const auto dir = tmp.path() / "a" / "b" / "signin";
  auto lock = acquire_device_lock(dir, 0ns);
  ASSERT_TRUE(lock.ok());
  EXPECT_TRUE(lock->held);
  EXPECT_EQ(lock->path, dir / "device.lock");
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(read_file(dir / "device.lock"), std::to_string(::getpid()) + "\n");
  lock->release();
  EXPECT_FALSE(lock->held);
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
  lock->release();  // a second release does nothing
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
}

TEST(DeviceLock, ExistingDirectoryIsMadePrivate) {
  TempDir tmp;
  const auto dir = tmp.path() / "signin";
  std::filesystem::create_directory(dir);
  ::chmod(dir.c_str(), 0755);
  auto lock = acquire_device_lock(dir, 0ns);
  ASSERT_TRUE(lock.ok());
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  lock->release();
}

TEST(DeviceLock, DirectoryThatCannotBeMadeIsAnIoError) {
  TempDir tmp;
  write_file(tmp.path() / "file", "x");
  auto lock = acquire_device_lock(tmp.path() / "file" / "signin", 1s);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().kind, LockError::Kind::Io);
  EXPECT_FALSE(lock.error().text.empty());
}

TEST(DeviceLock, IsNotReentrant) {
  TempDir tmp;
  auto first = acquire_device_lock(tmp.path(), 0ns);
  ASSERT_TRUE(first.ok());
  const auto start = Steady::now();
  auto second = acquire_device_lock(tmp.path(), 200ms);
  const auto elapsed = Steady::now() - start;
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().kind, LockError::Kind::TimedOut);
  EXPECT_GE(elapsed, 200ms);
  EXPECT_LT(elapsed, 200ms + 500ms);
  first->release();
}

TEST(DeviceLock, DroppedGuardLeavesTheFile) {
  TempDir tmp;
  {
    auto lock = acquire_device_lock(tmp.path(), 0ns);
    ASSERT_TRUE(lock.ok());
  }
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "device.lock"));
}

// Regression: a holder slower than 20 s had its file taken over; its late release then removed
// the new holder's lock and let a third program in beside it.
TEST(DeviceLock, LateReleaseLeavesALockThatReplacedIt) {
  TempDir tmp;
  auto slow = acquire_device_lock(tmp.path(), 0ns);
  ASSERT_TRUE(slow.ok());
  set_mtime(tmp.path() / "device.lock", std::chrono::system_clock::now() - 30s);
  auto taker = acquire_device_lock(tmp.path(), 0ns);
  ASSERT_TRUE(taker.ok());
  slow->release();
  EXPECT_TRUE(std::filesystem::exists(tmp.path() / "device.lock"));
  auto third = acquire_device_lock(tmp.path(), 0ns);
  EXPECT_FALSE(third.ok());
  taker->release();
  EXPECT_FALSE(std::filesystem::exists(tmp.path() / "device.lock"));
}

SysTime mtime_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return SysTime::min();
  return SysTime(std::chrono::duration_cast<SysTime::duration>(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                               std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

bool is_fresh(const std::filesystem::path& path) {
  return std::chrono::system_clock::now() - mtime_of(path) < 5s;
}

// True when the file becomes fresh again within `limit`.
bool freshened_within(const std::filesystem::path& path, std::chrono::milliseconds limit) {
  const auto deadline = Steady::now() + limit;
  while (Steady::now() < deadline) {
    if (is_fresh(path)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return is_fresh(path);
}

// Regression: a holder slower than the stale age (two slow sign-in calls, an unanswered unlock
// prompt) let its file age past 20 s; a peer then took it over while it still worked. A held
// guard keeps the time fresh by itself, and a dropped one stops, so a dead holder's file still
// goes stale.
TEST(DeviceLock, HeldGuardKeepsTheFileFreshAndADroppedOneStops) {
  TempDir tmp;
  const auto file = tmp.path() / "device.lock";
  {
    auto lock = acquire_device_lock(tmp.path(), 0ns);
    ASSERT_TRUE(lock.ok());
    set_mtime(file, std::chrono::system_clock::now() - 30s);
    EXPECT_TRUE(freshened_within(file, kLockRefreshEvery + 2s)) << "a held lock was left to age";
    auto peer = acquire_device_lock(tmp.path(), 0ns);
    EXPECT_FALSE(peer.ok()) << "a peer took over a lock whose holder is alive";
  }
  set_mtime(file, std::chrono::system_clock::now() - 30s);
  std::this_thread::sleep_for(kLockRefreshEvery + 500ms);
  EXPECT_FALSE(is_fresh(file)) << "a dropped guard still refreshed its file";
  auto next = acquire_device_lock(tmp.path(), 0ns);
  ASSERT_TRUE(next.ok());
  next->release();
}

// The check a holder makes before it writes the shared record: its own file, fresh. After a
// takeover (the file removed, or replaced by the new holder's), it must answer false, and its
// touches must not refresh the new holder's file.
TEST(DeviceLock, StillOursTellsItsOwnFileFromOneThatReplacedIt) {
  TempDir tmp;
  const auto file = tmp.path() / "device.lock";
  auto lock = acquire_device_lock(tmp.path(), 0ns);
  ASSERT_TRUE(lock.ok());
  set_mtime(file, std::chrono::system_clock::now() - 15s);
  EXPECT_TRUE(lock->still_ours());
  EXPECT_TRUE(is_fresh(file)) << "the check must refresh the file it vouches for";

  set_mtime(file, std::chrono::system_clock::now() - 15s);
  lock->touch();
  EXPECT_TRUE(is_fresh(file));

  // Replaced: another program's file under the same name.
  write_file(tmp.path() / "other", "4242\n");
  const SysTime old = std::chrono::system_clock::now() - 10s;
  set_mtime(tmp.path() / "other", old);
  ASSERT_EQ(::rename((tmp.path() / "other").c_str(), file.c_str()), 0);
  EXPECT_FALSE(lock->still_ours());
  lock->touch();
  EXPECT_EQ(mtime_of(file), old) << "the new holder's file was touched";
  EXPECT_EQ(read_file(file), "4242\n");

  // Removed, and not yet created again.
  ASSERT_EQ(::unlink(file.c_str()), 0);
  EXPECT_FALSE(lock->still_ours());
  EXPECT_FALSE(std::filesystem::exists(file));

  lock->release();
  EXPECT_FALSE(lock->still_ours());
  DeviceLock none;
  EXPECT_FALSE(none.still_ours());
}

// Regression: a stale lock file that its owner may not read (mode 0200, left by a holder with an
// unusual umask) was never taken over: the guarded takeover could not open it, and every caller
// waited out its timeout and answered busy until someone removed the file by hand. Root reads any
// file, so the check runs in a child that gives up root first.
TEST(DeviceLock, UnreadableStaleLockIsTakenOver) {
  TempDir tmp;
  const auto dir = tmp.path() / "signin";
  std::filesystem::create_directories(dir);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0) {
      const uid_t nobody = 65534;
      if (::chown(tmp.path().c_str(), nobody, nobody) != 0 || ::chown(dir.c_str(), nobody, nobody) != 0 ||
          ::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0) {
        ::_exit(10);
      }
    }
    const auto file = dir / "device.lock";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0200);
    if (fd < 0) ::_exit(11);
    ::close(fd);
    if (::open(file.c_str(), O_RDONLY | O_CLOEXEC) >= 0) ::_exit(12);  // still readable: no test
    if (!change_mtime(file, std::chrono::system_clock::now() - 60s)) ::_exit(13);
    auto lock = acquire_device_lock(dir, 0ns);
    if (!lock.ok()) ::_exit(1);
    const bool ours = lock->still_ours();
    lock->release();
    ::_exit(ours && !std::filesystem::exists(file) ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not taken over; 2: taken but not held; 10 and up: set-up failed";
}

std::vector<std::string> worker(const std::vector<std::string>& args) {
  std::vector<std::string> argv{LOCK_WORKER_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

TEST(DeviceLock, LiveLockOfAnotherProcessTimesOutAfterThreeSeconds) {
  TempDir tmp;
  Child holder(worker({"hold", tmp.path().string()}), SpawnOptions{true, true, -1});
  ASSERT_EQ(holder.read_line(10s), "held");
  int attempts = 0;
  const auto start = Steady::now();
  auto lock = acquire_device_lock(tmp.path(), kLockTimeout, DeviceLockProbe{{}, &attempts});
  const auto elapsed = Steady::now() - start;
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.error().kind, LockError::Kind::TimedOut);
  EXPECT_GE(elapsed, 3s);
  EXPECT_LT(elapsed, 3s + 500ms);
  // One create attempt per 40 ms pause: 3 s / 40 ms = 75 pauses, and the attempt after the last
  // (fewer only when the pauses oversleep on a loaded machine).
  EXPECT_GE(attempts, 60);
  EXPECT_LE(attempts, 76);
  std::cout << "timed out after " << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
            << " ms and " << attempts << " attempts\n";
  holder.close_stdin();
  EXPECT_EQ(holder.wait(10s), 0);
  auto after = acquire_device_lock(tmp.path(), 0ns);
  ASSERT_TRUE(after.ok());
  after->release();
}

struct LogCheck {
  int enters = 0;
  int overlaps = 0;
  long long longest_wait_us = 0;
  int failures = 0;
  int overlaps_seen_by_holders = 0;
  int summaries = 0;
};

// Reads the enter/leave log: one holder at a time means strictly "E p" then "L p" pairs.
LogCheck check_log(const std::string& text) {
  LogCheck out;
  std::istringstream in(text);
  std::string kind;
  std::string inside;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string pid;
    fields >> kind >> pid;
    if (kind == "E") {
      ++out.enters;
      if (!inside.empty()) ++out.overlaps;
      inside = pid;
    } else if (kind == "L") {
      if (inside != pid) ++out.overlaps;
      inside.clear();
    } else if (kind == "S") {
      long long wait_us = 0;
      int failures = 0;
      int overlaps = 0;
      fields >> wait_us >> failures >> overlaps;
      out.longest_wait_us = std::max(out.longest_wait_us, wait_us);
      out.failures += failures;
      out.overlaps_seen_by_holders += overlaps;
      ++out.summaries;
    }
  }
  return out;
}

// Starts `processes` workers that all begin at the same moment (when the barrier closes).
LogCheck run_workers(const std::filesystem::path& dir, const std::filesystem::path& log, int processes, int count,
                     std::chrono::milliseconds timeout, long hold_us) {
  int barrier[2];
  if (::pipe2(barrier, O_CLOEXEC) != 0) return {};
  std::vector<Child> children;
  for (int i = 0; i < processes; ++i) {
    children.emplace_back(worker({"rounds", dir.string(), log.string(), std::to_string(count),
                                  std::to_string(timeout.count()), std::to_string(hold_us)}),
                          SpawnOptions{false, false, barrier[0]});
  }
  ::close(barrier[0]);
  ::close(barrier[1]);  // go
  for (auto& child : children) EXPECT_EQ(child.wait(240s), 0);
  return check_log(read_file(log));
}

TEST(DeviceLock, ManyProcessesNeverHoldItTogether) {
  TempDir tmp;
  const int processes = 16;
  const int count = 200;
  const auto start = Steady::now();
  const LogCheck result = run_workers(tmp.path() / "signin", tmp.path() / "log", processes, count, 120s, 200);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start);
  EXPECT_EQ(result.summaries, processes);
  EXPECT_EQ(result.enters, processes * count);
  EXPECT_EQ(result.failures, 0);
  EXPECT_EQ(result.overlaps, 0);
  EXPECT_EQ(result.overlaps_seen_by_holders, 0);
  std::cout << processes << " processes x " << count << " acquisitions in " << elapsed.count() << " ms: "
            << result.overlaps << " overlaps, longest wait " << result.longest_wait_us / 1000 << " ms\n";
  RecordProperty("longest_wait_ms", std::to_string(result.longest_wait_us / 1000));
  RecordProperty("overlaps", std::to_string(result.overlaps));
}

TEST(DeviceLock, StaleLockTakenOverByManyAtOnceHasOneHolderAtATime) {
  TempDir tmp;
  const int processes = 16;
  const int rounds = 20;
  LogCheck total;
  for (int r = 0; r < rounds; ++r) {
    const auto dir = tmp.path() / ("signin-" + std::to_string(r));
    leave_lock(dir, std::chrono::system_clock::now() - 60s);
    const auto log = tmp.path() / ("log-" + std::to_string(r));
    const LogCheck result = run_workers(dir, log, processes, 1, 30s, 5000);
    total.enters += result.enters;
    total.overlaps += result.overlaps;
    total.overlaps_seen_by_holders += result.overlaps_seen_by_holders;
    total.failures += result.failures;
    EXPECT_FALSE(std::filesystem::exists(dir / "device.lock")) << "round " << r;
  }
  EXPECT_EQ(total.enters, processes * rounds);
  EXPECT_EQ(total.failures, 0);
  EXPECT_EQ(total.overlaps, 0);
  EXPECT_EQ(total.overlaps_seen_by_holders, 0);
  std::cout << rounds << " rounds of " << processes << " processes on a stale lock: " << total.overlaps
            << " overlaps\n";
}

}  // namespace
}  // namespace signin
