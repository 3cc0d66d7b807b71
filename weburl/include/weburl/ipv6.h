#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace weburl {

using Ipv6Address = std::array<std::uint16_t, 8>;

// The URL Standard's IPv6 parser, for the text between "[" and "]": hex
// pieces, one "::" compression, and an optional dotted IPv4 tail.
// Thread-safety: pure functions, any thread.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);

// Lower-case hex without leading zeros; the first longest run of two or more
// zero pieces is compressed to "::". No brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace weburl
