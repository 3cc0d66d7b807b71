#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace weburl_test {

// The property the fuzz target and the corpus test share. `data` is an input,
// optionally followed by a tab and a base. For whatever parses: the href is
// ASCII, and parsing the href again (without a base) gives a URL whose href
// and every getter are the same. Returns a description of the first
// violation, or nothing.
std::optional<std::string> check_roundtrip(std::string_view data);

}  // namespace weburl_test
