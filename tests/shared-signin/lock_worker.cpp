// A process that takes the device lock, for the tests that need several real processes.
//
//   lock_worker rounds DIR LOG COUNT TIMEOUT_MS HOLD_US
//       Waits until fd 3 (the barrier pipe) reaches EOF, then takes and releases the lock COUNT
//       times. Inside, it creates LOG.inside exclusively (finding it there means someone else
//       is inside too), appends "E pid" and, before leaving, "L pid" to LOG. At the end it
//       appends "S pid longest_wait_us failures overlaps".
//   lock_worker hold DIR
//       Takes the lock, prints "held", waits for EOF on stdin, releases, exits 0.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "store/device_lock.h"

namespace {

using Clock = std::chrono::steady_clock;

void append(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  ::close(fd);
}

void wait_for_barrier() {
  char c;
  for (;;) {
    const ssize_t n = ::read(3, &c, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::close(3);
}

int rounds(const char* dir, const std::string& log, long count, long timeout_ms, long hold_us) {
  wait_for_barrier();
  const std::string pid = std::to_string(::getpid());
  const std::string inside = log + ".inside";
  long long longest_us = 0;
  int failures = 0;
  int overlaps = 0;
  for (long i = 0; i < count; ++i) {
    const auto start = Clock::now();
    auto lock = signin::acquire_device_lock(dir, std::chrono::milliseconds(timeout_ms));
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    if (waited > longest_us) longest_us = waited;
    if (!lock) {
      ++failures;
      continue;
    }
    const int marker = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (marker < 0) ++overlaps;
    append(log, "E " + pid);
    if (hold_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(hold_us));
    append(log, "L " + pid);
    if (marker >= 0) {
      ::close(marker);
      ::unlink(inside.c_str());
    }
    lock->release();
  }
  append(log, "S " + pid + " " + std::to_string(longest_us) + " " + std::to_string(failures) + " " +
                  std::to_string(overlaps));
  return 0;
}

int hold(const char* dir) {
  auto lock = signin::acquire_device_lock(dir, std::chrono::seconds(10));
  if (!lock) return 1;
  std::printf("held\n");
  std::fflush(stdout);
  char buf[64];
  for (;;) {
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  lock->release();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "rounds" && argc == 7) {
    return rounds(argv[2], argv[3], std::atol(argv[4]), std::atol(argv[5]), std::atol(argv[6]));
  }
  if (mode == "hold" && argc == 3) return hold(argv[2]);
  std::fprintf(stderr, "usage: lock_worker rounds DIR LOG COUNT TIMEOUT_MS HOLD_US | hold DIR\n");
  return 2;
}
