// The hexadecimal digit reader, against the C library's own idea of a hex digit for every byte:
// a percent escape, an IPv6 piece and a JSON \u escape all lean on it.
#include "base/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace base {
namespace {

TEST(HexValue, AgreesWithTheCLibraryOnEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    const bool hex = byte < 128 && std::isxdigit(byte) != 0;
    const int expected = hex ? static_cast<int>(std::strtol(std::string(1, c).c_str(), nullptr, 16)) : -1;
    EXPECT_EQ(hex_value(c), expected) << "byte " << byte;
  }
}

}  // namespace
}  // namespace base
