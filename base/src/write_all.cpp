/*
 * Repeats write until no bytes are left, moving on by what each call took. Size 0 succeeds without
 * a call; after a failure, bytes already written stay written.
 */
#include "base/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace base {

Result<void, WriteFailure> write_all(int fd, const void* data, std::size_t size) {
  const auto* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, next, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return WriteFailure{errno};
    }
    if (n == 0) return WriteFailure{0};
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

void write_fully(int fd, std::string_view text) { (void)write_all(fd, text); }

}  // namespace base
