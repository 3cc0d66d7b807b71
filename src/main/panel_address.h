#pragma once
// The built-in panel address, parsed: its host is the one host that the start-address argument,
// the own-page test and the app-window command accept.
#include <optional>

#include "weburl/url.h"

namespace vexlo {

// Any thread; pure. The parsed built-in panel address; none only if the build's address does not
// parse, which callers must still handle (their failure texts differ).
std::optional<weburl::Url> parse_panel_address();

}  // namespace vexlo
