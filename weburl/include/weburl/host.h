#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace weburl {

// The URL Standard's host parser. `input` is the host text as it appears in
// the URL (percent-encoded or not, UTF-8). For special schemes (`is_opaque`
// false) it is percent-decoded, run through domain to ASCII and checked for
// IPv4; for other schemes it becomes an opaque host. "[...]" is IPv6 for both.
// Returns the host's serialisation ("[::1]", "10.0.0.1", "xn--bcher-kva.de",
// an opaque host as written), or nothing on failure.
// Thread-safety: any thread.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

bool is_forbidden_host_code_point(char c);
bool is_forbidden_domain_code_point(char c);

}  // namespace weburl
