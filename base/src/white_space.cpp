/*
 * Trims and tests text by decoding one scalar at a time at either end and looking it up in a fixed
 * table. The trim narrows a view of the caller's bytes and copies nothing.
 */
#include "base/white_space.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "base/utf8.h"

namespace base {
namespace {

constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
    0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// The length of the White_Space character that `text` starts with (or, from the back, ends
// with); 0 when there is none.
std::size_t leading_white_space(std::string_view text) {
  if (text.empty()) return 0;
  const Scalar s = next_scalar(text, 0);
  return s.value && is_white_space(*s.value) ? s.length : 0;
}

std::size_t trailing_white_space(std::string_view text) {
  // Where the last character starts is unknown, so tails of 1 to 4 bytes are tried: U+3000 (E3 80
  // 80) matches at 3.
  for (std::size_t length = 1; length <= 4 && length <= text.size(); ++length) {
    const std::string_view tail = text.substr(text.size() - length);
    const Scalar s = next_scalar(tail, 0);
    // The lengths must agree: for a space followed by FF, the 2-byte tail decodes to a 1-byte
    // space that is not at the end.
    if (s.length == length && s.value && is_white_space(*s.value)) return length;
  }
  return 0;
}

}  // namespace

bool is_white_space(char32_t c) { return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), c) != kWhiteSpace.end(); }

std::string_view trim_unicode_white_space(std::string_view text) {
  while (const std::size_t length = leading_white_space(text)) text.remove_prefix(length);
  while (const std::size_t length = trailing_white_space(text)) text.remove_suffix(length);
  return text;
}

bool is_blank(std::string_view text) { return trim_unicode_white_space(text).empty(); }

}  // namespace base
