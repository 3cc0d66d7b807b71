#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// The URL Standard's IPv4 handling of an ASCII-lower-cased domain.
// Thread-safety: pure functions, any thread.

// True when the last label (ignoring one trailing empty label) is all digits or
// a "0x" hex number: such a host must then parse as IPv4 or the URL fails.
bool ends_in_a_number(std::string_view domain);

// Accepts one to four parts, each decimal, octal (leading "0") or hex
// ("0x"), the last part filling the remaining bytes. Failure when a part is
// not a number or a value does not fit.
std::optional<std::uint32_t> parse_ipv4(std::string_view input);

std::string serialize_ipv4(std::uint32_t address);

}  // namespace weburl
