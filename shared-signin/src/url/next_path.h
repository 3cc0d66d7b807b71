#pragma once
// The address of the maker's session page, which signs the panel in from a one-time ticket and
// then sends it on to a path of the same origin, and the reduction of any address to such a
// path. Pure functions; any thread.
#include <string>
#include <string_view>

#include "build_settings.h"

namespace signin {

// Copies ASCII letters, digits and - . _ ~ and writes every other byte as %XX (upper-case hex),
// so the result is safe as a query value.
std::string percent_encode_component(std::string_view text);

// Reduces an address or path to a path that begins with exactly one "/" and carries no host,
// so the session page cannot be told to send the user to another site.
std::string normalize_next(std::string_view text);

// origin + "/api/sso/session?ticket=" + encoded ticket + "&next=" + encoded next. `next` should
// come from normalize_next.
std::string session_url(std::string_view ticket, std::string_view next,
                        std::string_view origin = build_settings::kSigninOrigin);

}  // namespace signin
