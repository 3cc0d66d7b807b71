#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// The URL Standard's "domain to ASCII" with beStrict false: UTS #46 ToASCII,
// non-transitional, CheckBidi and CheckJoiners on, CheckHyphens,
// UseSTD3ASCIIRules and VerifyDnsLength off. `domain` is UTF-8 made of scalar
// values. Returns the ASCII domain, or nothing when UTS #46 reports an error
// or the result is empty. Forbidden domain code points are NOT checked here;
// the host parser does that on the result.
// Thread-safety: any thread; the shared IDNA processor is immutable.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace weburl
