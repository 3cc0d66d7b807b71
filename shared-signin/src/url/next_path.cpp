#include "url/next_path.h"

#include "base/white_space.h"

namespace signin {
namespace {

// Characters that a browser's URL parser reads as a "/" at the start of a path, or drops there:
// "\" counts as "/" in http(s) addresses, and tab, LF and CR are removed anywhere. A path
// such as "/\evil.test" or "/<tab>/evil.test" would otherwise reach the browser as
// "//evil.test", an address on another host.
bool reads_as_slash(char c) { return c == '/' || c == '\\' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string percent_encode_component(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string normalize_next(std::string_view text) {
  std::string_view s = base::trim_unicode_white_space(text);
  if (const auto scheme_end = s.find("://"); scheme_end != std::string_view::npos) s.remove_prefix(scheme_end + 3);
  const auto path_start = s.find_first_of("/?#");
  if (path_start == std::string_view::npos) return "/";
  s.remove_prefix(path_start);
  // The leading run of slashes, and of what a browser reads as one, becomes a single "/".
  std::size_t run = 0;
  while (run < s.size() && reads_as_slash(s[run])) ++run;
  s.remove_prefix(run);
  std::string out = "/";
  out.append(s);
  return out;
}

std::string session_url(std::string_view ticket, std::string_view next, std::string_view origin) {
  std::string out(origin);
  out += "/api/sso/session?ticket=";
  out += percent_encode_component(ticket);
  out += "&next=";
  out += percent_encode_component(next);
  return out;
}

}  // namespace signin
