#pragma once
// The start address: the page on the panel's own host that this run treats as "the panel". Fixed
// once at start-up from argument 1; the injected script, the permission policy and the sign-in
// watcher all take it from here.
#include <optional>
#include <string>
#include <string_view>

namespace vexlo {

// Any thread; pure. Argument 1 exactly as typed when it is an https address whose host is the
// built-in panel address's host (port, user and path play no part); otherwise, and when there is
// no argument 1, the built-in panel address. Argument 1 that is not valid UTF-8 is refused too:
// the start address ends up inside the page's script, which is UTF-8 text.
std::string start_address(std::optional<std::string_view> argument1);

// Any thread; pure. The same, reading argument 1 of a command line (arguments after it ignored).
std::string start_address(int argc, const char* const* argv);

}  // namespace vexlo
