#pragma once
// The canonical form of a component's fixed text, so that a pattern's literal pieces compare
// equal to what the URL parser makes of the same text. Internal to the URL-pattern matcher.
// Pure; any thread.
#include <functional>
#include <string>
#include <string_view>

#include "weburl/url_pattern.h"

namespace weburl::pattern {

using Encoder = std::function<Result<std::string>(std::string_view)>;

Result<std::string> canonical_protocol(std::string_view value);
Result<std::string> canonical_userinfo(std::string_view value);
Result<std::string> canonical_hostname(std::string_view value);
Result<std::string> canonical_ipv6_hostname(std::string_view value);
// The port's form depends on the protocol: its default port is written as no port.
Encoder canonical_port_for(std::string protocol);
Result<std::string> canonical_pathname(std::string_view value);
Result<std::string> canonical_opaque_pathname(std::string_view value);
Result<std::string> canonical_search(std::string_view value);
Result<std::string> canonical_hash(std::string_view value);

}  // namespace weburl::pattern
