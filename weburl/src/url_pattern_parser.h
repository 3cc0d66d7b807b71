#pragma once
// One component's pattern string to its compiled parts (the standard's "parse a pattern
// string"). Internal to the URL-pattern matcher. Pure; any thread.
#include <string_view>
#include <vector>

#include "url_pattern_canonical.h"
#include "weburl/url_pattern.h"

namespace weburl::pattern {

using Part = UrlPattern::Part;

// Fixed text goes through `encode`; `prefix_code_point` ("/" for the path of a special scheme)
// is the one character that a following wildcard takes as its own prefix.
Result<std::vector<Part>> compile(std::string_view text, const Encoder& encode, std::string_view prefix_code_point);

}  // namespace weburl::pattern
