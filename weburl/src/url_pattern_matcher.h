#pragma once
// Whether a component's text matches its compiled parts. Internal to the URL-pattern matcher.
// Pure; any thread.
#include <string_view>
#include <vector>

#include "weburl/url_pattern.h"

namespace weburl::pattern {

bool matches_parts(const std::vector<UrlPattern::Part>& parts, std::string_view text);

// True when the compiled protocol matches one of the URL Standard's special schemes.
bool matches_special_scheme(const std::vector<UrlPattern::Part>& protocol);

}  // namespace weburl::pattern
