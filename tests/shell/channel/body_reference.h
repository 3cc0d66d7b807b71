#pragma once
// The channel's body parser held against the JSON library's own parser (the reader the channel
// had before): both must give the same value for every body, and refuse the same bodies, but for
// the channel's deliberate differences: nesting beyond the limit, more values than the limit,
// and lone surrogate escapes, which the channel reads as U+FFFD where the library refuses them.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "channel/call_body.h"
#include "shell/json.h"

namespace channel_test {

// Whether the body holds an escape of a UTF-16 surrogate, \uD800 to \uDFFF.
inline bool has_surrogate_escape(std::string_view body) {
  for (std::size_t i = 0; i + 3 < body.size(); ++i) {
    if (body[i] != '\\' || body[i + 1] != 'u' || (body[i + 2] != 'd' && body[i + 2] != 'D')) continue;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(body[i + 3])));
    if (c == '8' || c == '9' || (c >= 'a' && c <= 'f')) return true;
  }
  return false;
}

// Empty when the two agree; otherwise what differs.
inline std::string body_divergence(std::string_view body) {
  using shell::Json;
  const Json reference = Json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(body.data());
  const shell::Result<Json> ours = shell::detail::parse_json_body(shell::detail::padded_body({bytes, body.size()}));
  if (ours) {
    if (!reference.is_discarded()) {
      return *ours == reference ? std::string() : "different values: " + ours->dump() + " / " + reference.dump();
    }
    return has_surrogate_escape(body) ? std::string() : "taken, but the library refuses it: " + ours->dump();
  }
  const std::string& why = ours.error().text;
  if (reference.is_discarded()) return std::string();
  if (why == shell::detail::kNestsTooDeeply || why == shell::detail::kTooManyValues) return std::string();
  return "refused (" + why + "), but the library reads " + reference.dump();
}

}  // namespace channel_test
