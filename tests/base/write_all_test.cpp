// Whole writes through a pipe that takes a little at a time and is interrupted by signals, and
// the failures that end a write.
#include "base/write_all.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "base/unique_fd.h"

namespace base {
namespace {

void on_signal(int) {}

// A pipe of one page: a write larger than that blocks, and a signal that arrives while it waits
// makes write() return the part already taken (or EINTR when nothing was taken yet).
struct SmallPipe {
  SmallPipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    ::fcntl(write_end.get(), F_SETPIPE_SZ, 4096);
  }
  UniqueFd read_end;
  UniqueFd write_end;
};

std::string pattern_text(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return text;
}

// Signals go to the writer until it is done; a failing read closes the pipe so the writer ends.
TEST(WriteAll, GoesRoundAgainAfterShortAndInterruptedWrites) {
  struct sigaction action {};
  action.sa_handler = on_signal;  // no SA_RESTART: an interrupted write returns early
  struct sigaction previous_usr1 {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous_usr1), 0);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous_pipe {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous_pipe), 0);

  SmallPipe pipe;
  const std::string text = pattern_text(512 * 1024);
  std::atomic<bool> done{false};
  Result<void, WriteFailure> result = WriteFailure{-1};
  std::thread writer([&] {
    result = write_all(pipe.write_end.get(), text);
    pipe.write_end.reset();
    done = true;
  });

  std::string received;
  char buffer[700];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    if (!done) ::pthread_kill(writer.native_handle(), SIGUSR1);
    const ssize_t n = ::read(pipe.read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || std::chrono::steady_clock::now() > deadline) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  pipe.read_end.reset();
  writer.join();
  ::sigaction(SIGUSR1, &previous_usr1, nullptr);
  ::sigaction(SIGPIPE, &previous_pipe, nullptr);

  EXPECT_TRUE(result.ok());
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text) << "the bytes arrived out of order or twice";
}

TEST(WriteAll, ReportsTheErrorOfAFailedWrite) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction previous {};
  ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
  SmallPipe pipe;
  pipe.read_end.reset();
  const auto result = write_all(pipe.write_end.get(), std::string_view("lost"));
  ::sigaction(SIGPIPE, &previous, nullptr);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().error_number, EPIPE);

  const auto closed = write_all(-1, std::string_view("x"));
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().error_number, EBADF);
}

TEST(WriteAll, AnEmptyTextWritesNothingAndSucceeds) {
  EXPECT_TRUE(write_all(-1, std::string_view()).ok());
}

TEST(WriteFully, DeliversTheWholeTextAndSwallowsAFailure) {
  SmallPipe pipe;
  write_fully(pipe.write_end.get(), "one line\n");
  pipe.write_end.reset();
  char buffer[64];
  const ssize_t n = ::read(pipe.read_end.get(), buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "one line\n");
  write_fully(-1, "nowhere to go");  // nothing to report and nothing to crash on
}

}  // namespace
}  // namespace base
