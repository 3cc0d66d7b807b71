#pragma once
#include <cstdint>
#include <span>

namespace desktop_icons {
// The program's 32 x 32 icon as raw pixels: red, green, blue, alpha (straight alpha), rows from the
// top, 4096 bytes. Static data; any thread.
std::span<const std::uint8_t> window_icon_rgba();
}  // namespace desktop_icons
