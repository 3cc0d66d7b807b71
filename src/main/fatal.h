#pragma once
// The end of the program on an impossible state or a broken build: the message on standard error
// and status 101. Expected failures are values; only these paths end the process outright.
#include <string_view>

namespace vexlo {

inline constexpr int kFatalExitStatus = 101;

// Any thread. Writes `message` and a newline to standard error in one write, then exits with 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace vexlo
