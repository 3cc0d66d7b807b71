#pragma once
// Byte-level helpers for UTF-8 text that the sign-in files and the next path need.
// Pure functions; any thread.
#include <string_view>

namespace signin {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// Drops characters with the Unicode White_Space property from both ends. Bytes that are not a
// White_Space character (including broken UTF-8) stop the trim, so any input is safe.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace signin
