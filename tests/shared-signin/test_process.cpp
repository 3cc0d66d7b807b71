/*
 * Runs child processes with piped stdin and stdout for the tests, and provides temporary
 * directories and whole-file reads and writes. A Child owns its process and its pipe ends: output
 * is gathered in one buffer that read_line() and read_all() share, and the process is reaped once,
 * by wait() or kill_now(). Destroying a Child that was not reaped kills it, so a failing test
 * leaves no direct child running. run_program() strings these steps together for programs that
 * read their input, print and exit.
 */
#include "test_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include "base/write_all.h"

extern char** environ;

namespace signin_test {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll() treats a negative timeout as waiting forever.
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp() replaces the X characters in place, so afterwards this string holds the real
  // directory name. An empty TMPDIR is treated like an unset one.
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/signin-test.XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code overload reports failure without throwing a filesystem error out of the
// destructor.
TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// argv must hold at least the program name. The pipes are close-on-exec, so the child keeps only
// the copies made on descriptors 0 and 1; a child still holding the write end of its own stdin
// would never see end of input. An inherit_fd of 0 or more appears in the child as descriptor 3.
Child::Child(const std::vector<std::string>& argv, const SpawnOptions& options) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  if (options.pipe_stdin && ::pipe2(in_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (options.pipe_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.pipe_stdin) posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  if (options.pipe_stdout) posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  if (options.inherit_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.inherit_fd, 3);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const int rc = ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends even when the spawn failed. If it kept the write end of
  // stdout, reading would never reach end of file.
  if (options.pipe_stdin) {
    ::close(in_pipe[0]);
    stdin_fd_.reset(in_pipe[1]);
  }
  if (options.pipe_stdout) {
    ::close(out_pipe[1]);
    stdout_fd_.reset(out_pipe[0]);
  }
  if (rc != 0) {
    pid_ = -1;
    throw std::runtime_error("cannot start " + argv[0]);
  }
}

// The source is left with no pid and marked as reaped, so its destructor cannot kill the process
// that now belongs to the new object.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      stdin_fd_(std::move(other.stdin_fd_)),
      stdout_fd_(std::move(other.stdout_fd_)),
      buffered_(std::move(other.buffered_)),
      reaped_(std::exchange(other.reaped_, true)) {}

Child::~Child() {
  if (pid_ > 0 && !reaped_) kill_now();
}

bool Child::write_stdin(const std::string& text) { return base::write_all(stdin_fd_.get(), text).ok(); }

void Child::close_stdin() {
  stdin_fd_.reset();
}

// The timeout covers the whole call, not each read. Bytes after the newline stay buffered for the
// next call. On a timeout or end of file an unfinished line is not returned but remains in the
// buffer, where read_all() will still deliver it.
std::optional<std::string> Child::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (const auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    if (!stdout_fd_.valid()) return std::nullopt;
    pollfd p{stdout_fd_.get(), POLLIN, 0};
    const int r = ::poll(&p, 1, remaining_ms(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[4096];
    const ssize_t n = ::read(stdout_fd_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

// Returns whatever arrived before end of file or the deadline, starting with bytes left over from
// read_line(). The text alone does not show which of the two ended it.
std::string Child::read_all(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (stdout_fd_.valid()) {
    pollfd p{stdout_fd_.get(), POLLIN, 0};
    const int r = ::poll(&p, 1, remaining_ms(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    char buf[4096];
    const ssize_t n = ::read(stdout_fd_.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
  return std::exchange(buffered_, {});
}

// Checks at least once, even with a zero timeout, then every 5 ms. Death by a signal is reported
// the way shells do, as 128 plus its number, so SIGKILL (9) gives 137. A child that was already
// reaped gives nullopt, just like a timeout.
std::optional<int> Child::wait(std::chrono::milliseconds timeout) {
  if (reaped_ || pid_ <= 0) return std::nullopt;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void Child::kill_now() {
  if (pid_ <= 0 || reaped_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the pid may be reused by the system, so this flag keeps later calls from
  // signalling a stranger.
  reaped_ = true;
}

RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      std::chrono::milliseconds timeout) {
  Child child(argv, SpawnOptions{true, true, -1});
  child.write_stdin(input);
  // A program that reads to end of input would otherwise never finish, and read_all() would run
  // into its timeout.
  child.close_stdin();
  RunResult result;
  result.out = child.read_all(timeout);
  // The timeout starts afresh here, so a run can take up to twice the given time before it is
  // killed.
  const auto status = child.wait(timeout);
  if (!status) {
    child.kill_now();
    throw std::runtime_error("timed out: " + argv[0]);
  }
  result.status = *status;
  return result;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that cannot be opened gives an empty string rather than an error, so a missing log looks
// the same as an empty one.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace signin_test
