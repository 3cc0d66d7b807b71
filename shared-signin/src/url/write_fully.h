#pragma once

#include <string_view>

namespace signin {

// Writes all of `text` to `fd`, going round again after an interrupted or short write. A failed
// write ends it unreported: what goes through here is for people to read or is best effort, and
// the caller has no better place to report the failure.
void write_fully(int fd, std::string_view text);

}  // namespace signin
