#pragma once
// The sign-in's only log: single lines "[vexlo-signin] <text>" on standard error. Callers pass
// fixed words only; no token, ticket or server text ever goes into a line.
#include <string>
#include <string_view>

namespace signin {

inline constexpr std::string_view kSigninLogPrefix = "[vexlo-signin] ";

// Any thread; pure. The prefix, `text` and one line feed.
std::string signin_log_line(std::string_view text);

// Any thread. Writes signin_log_line(text) to standard error as one write, so lines of
// different threads never interleave. A failed write is dropped.
void signin_log(std::string_view text);

}  // namespace signin
