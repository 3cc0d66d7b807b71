#pragma once
// The Unicode White_Space property (PropList.txt), the one table of it in the program. Pure
// functions; any thread.
#include <string_view>

namespace base {

bool is_white_space(char32_t c);

// Drops White_Space characters from both ends of UTF-8 text. Bytes that are not a White_Space
// character (broken UTF-8 included) stop the trim, so any input is safe.
std::string_view trim_unicode_white_space(std::string_view text);

// True when `text` is empty or holds only White_Space characters; broken UTF-8 is not blank.
bool is_blank(std::string_view text);

}  // namespace base
