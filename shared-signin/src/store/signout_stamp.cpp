#include "store/signout_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>
#include <string>
#include <system_error>

#include "base/unique_fd.h"
#include "base/utf8.h"
#include "base/white_space.h"
#include "base/write_all.h"

namespace signin {

std::atomic<std::int64_t> seen_signed_out_at{0};

namespace {

// Whole-file reads of a file that is a few bytes long; a stamp file of any size is read, since
// a damaged one must still read as 0 rather than as its first bytes.
std::optional<std::string> read_file(const std::filesystem::path& path) {
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

std::int64_t now_ms() {
  struct timespec ts {};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  if (ts.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::optional<std::int64_t> parse_signed_out_at(std::string_view content) {
  if (!base::is_valid_utf8(content)) return std::nullopt;
  std::string_view s = base::trim_unicode_white_space(content);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate towards the sign so that INT64_MIN parses without overflow.
  std::int64_t value = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    if (negative) {
      if (value < (kMin + d) / 10) return std::nullopt;
      value = value * 10 - d;
    } else {
      if (value > (kMax - d) / 10) return std::nullopt;
      value = value * 10 + d;
    }
  }
  return value;
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
  const auto content = read_file(dir / kSignedOutAtName);
  if (!content) return 0;
  return parse_signed_out_at(*content).value_or(0);
}

void write_signed_out_at(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // a failure shows in the open below, which is ignored too
  const std::int64_t current = read_signed_out_at(dir);
  const std::int64_t after_current = current == std::numeric_limits<std::int64_t>::max() ? current : current + 1;
  const std::int64_t value = std::max(now_ms(), after_current);
  const std::string text = std::to_string(value) + "\n";
  const std::filesystem::path path = dir / kSignedOutAtName;
  const base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd.valid()) return;
  base::write_fully(fd.get(), text);
}

}  // namespace signin
