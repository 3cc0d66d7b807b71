#include "main/current_exe.h"

#include <unistd.h>

#include <cerrno>
#include <glib.h>
#include <vector>

namespace vexlo {

shell::Result<std::string> current_exe() {
  std::vector<char> buffer(256);
  while (true) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return shell::Error{g_strerror(errno)};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    // Possibly cut short: readlink does not say, so try again with room to spare.
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vexlo
