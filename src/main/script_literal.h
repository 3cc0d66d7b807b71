#pragma once
// Text handed to a page inside a script we inject: written as a double-quoted JavaScript string
// literal, so that whatever the text holds it stays data and never becomes code.
#include <string>
#include <string_view>

namespace vexlo {

// Any thread; pure. `text` (UTF-8) as a double-quoted string literal:
//  - '"' and '\' escaped with a backslash; line feed, carriage return and tab as \n, \r, \t;
//    NUL as \0 (as \u{0} when a decimal digit follows, which would otherwise read as an octal
//    escape and change the value);
//  - a character that is a control, format, surrogate, private-use, unassigned, line or
//    paragraph separator or a space other than U+0020, or that extends a grapheme (combining
//    marks, ZWNJ), as \u{hex} in lower-case hexadecimal without leading zeros;
//  - everything else unchanged (non-ASCII letters, astral characters, the single quote).
// Bytes that are not well-formed UTF-8 come out as U+FFFD, so the script stays valid UTF-8.
std::string js_string_literal(std::string_view text);

}  // namespace vexlo
