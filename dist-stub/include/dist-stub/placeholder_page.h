#pragma once
#include <cstdint>
#include <span>

namespace dist_stub {
// The placeholder page index.html, compressed with brotli when the program was built. Static
// data; any thread.
std::span<const std::uint8_t> placeholder_page_br();
}  // namespace dist_stub
