#pragma once
// Writing a whole buffer to a descriptor, going round again after an interrupted or short write.
// Any thread; blocks as the descriptor does.
#include <cstddef>
#include <string_view>

#include "base/result.h"

namespace base {

struct WriteFailure {
  int error_number = 0;  // errno of the failed write; 0 when a write took nothing
};

Result<void, WriteFailure> write_all(int fd, const void* data, std::size_t size);
inline Result<void, WriteFailure> write_all(int fd, std::string_view text) {
  return write_all(fd, text.data(), text.size());
}

// write_all for what is for people to read or best effort: a failure ends it unreported, as the
// caller has no better place to report it.
void write_fully(int fd, std::string_view text);

}  // namespace base
