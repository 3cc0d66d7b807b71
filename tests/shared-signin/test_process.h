#pragma once
// Helpers for tests that start other processes (fixture servers, lock workers, secret-tool)
// and that need a private temporary folder. Test code only.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/unique_fd.h"

namespace signin_test {

// A fresh folder under the temporary directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct SpawnOptions {
  bool pipe_stdin = false;   // give the child a pipe as stdin (closing it is the child's EOF)
  bool pipe_stdout = false;  // read the child's stdout through a pipe
  int inherit_fd = -1;       // passed to the child as fd 3 (for example a barrier pipe)
};

// A child process started without a shell. Its destructor kills it (SIGKILL) if it still runs.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const SpawnOptions& options);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // Writes to the child's stdin; then close_stdin() ends it.
  bool write_stdin(const std::string& text);
  void close_stdin();
  // One line of stdout without its newline, or nullopt at EOF or when the deadline passes.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  // All of stdout until EOF or the deadline.
  std::string read_all(std::chrono::milliseconds timeout);
  // The exit status (or 128 + signal), or nullopt when the deadline passes first.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void kill_now();

 private:
  pid_t pid_ = -1;
  base::UniqueFd stdin_fd_;
  base::UniqueFd stdout_fd_;
  std::string buffered_;
  bool reaped_ = false;
};

// Runs a program to completion: its exit status and stdout. Fails the test on a hang.
struct RunResult {
  int status = -1;
  std::string out;
};
RunResult run_program(const std::vector<std::string>& argv, const std::string& input,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30));

void write_file(const std::filesystem::path& path, const std::string& content);
std::string read_file(const std::filesystem::path& path);

}  // namespace signin_test
