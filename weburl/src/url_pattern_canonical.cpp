/*
 * Rewrites fixed text from a pattern component into the spelling a parsed URL would have, or
 * returns an Error if the text can't stand there. The functions share the Encoder signature, so
 * the pattern parser can call whichever one it was given on each run of fixed text, prefix or
 * suffix. They see pieces rather than whole components, which is why empty input gives an empty
 * result instead of an error.
 */
#include "url_pattern_canonical.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "url_pattern_tokenizer.h"
#include "weburl/host.h"
#include "weburl/percent_encoding.h"
#include "weburl/url.h"

namespace weburl::pattern {
namespace {

// The URL Standard's parser drops these three characters wherever they stand, so fixed text must
// lose them too or it would never compare equal.
std::string without_tab_or_newline(std::string_view value) {
  std::string out;
  for (const char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

std::string encoded(std::string_view value, weburl::EncodeSet set) {
  std::string out;
  weburl::percent_encode_append(out, value, set);
  return out;
}

// ASCII only and independent of the locale; the bytes of multi-byte UTF-8 characters pass through
// unchanged.
std::string lower(std::string value) {
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return value;
}

}  // namespace

// The rule applies to each fixed piece by itself: it must start with a letter, so "web+x" passes
// and "1x" fails.
Result<std::string> canonical_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  const bool valid = is_ascii_alpha(static_cast<unsigned char>(value[0])) &&
                     std::all_of(value.begin(), value.end(), [](char c) {
                       const auto u = static_cast<unsigned char>(c);
                       return is_ascii_alpha(u) || is_ascii_digit(u) || c == '+' || c == '-' || c == '.';
                     });
  if (!valid) return Error{"invalid protocol \"" + std::string(value) + "\""};
  return lower(std::string(value));
}

Result<std::string> canonical_userinfo(std::string_view value) {
  return encoded(value, weburl::EncodeSet::userinfo);
}

Result<std::string> canonical_hostname(std::string_view value) {
  if (value.empty()) return std::string();
  const std::string text = without_tab_or_newline(value);
  auto host = weburl::parse_host(text, /*is_opaque=*/false);
  if (!host) return Error{"invalid hostname \"" + std::string(value) + "\""};
  return std::move(*host);
}

// Checks characters, not the address, since a piece may be only part of one. "[2001:DB8::1]"
// becomes "[2001:db8::1]"; zeros are not shortened, and a dot is an error.
Result<std::string> canonical_ipv6_hostname(std::string_view value) {
  std::string out;
  for (const char c : value) {
    const auto u = static_cast<unsigned char>(c);
    const bool hex = is_ascii_digit(u) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') {
      return Error{"invalid IPv6 hostname \"" + std::string(value) + "\""};
    }
    out.push_back(c);
  }
  return lower(std::move(out));
}

Encoder canonical_port_for(std::string protocol) {
  // The closure owns its copy of the protocol, so the encoder doesn't depend on the caller's
  // string.
  return [protocol = std::move(protocol)](std::string_view value) -> Result<std::string> {
    if (value.empty()) return std::string();
    // Stricter than the URL parser's port setter, which would quietly drop a tail like "80a": a
    // pattern that names a port must name exactly a port.
    std::uint32_t port = 0;
    const auto* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, port);
    // Each test catches something different: ec a missing number or one too big for 32 bits, ptr
    // any trailing text, and the last a value such as 70000. Leading zeros pass and are lost, so
    // "08080" gives "8080".
    if (ec != std::errc() || ptr != end || port > 65535) {
      return Error{"invalid port \"" + std::string(value) + "\""};
    }
    const auto default_port = weburl::default_port(protocol);
    if (default_port && *default_port == port) return std::string();
    return std::to_string(port);
  };
}

Result<std::string> canonical_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value[0] == '/';
  // Text without a leading slash gets "/-" in front, so that a dot segment at its start survives
  // parsing. ".." becomes "/-..", an ordinary segment, and cutting two characters off the result
  // gives ".." back.
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += without_tab_or_newline(value);
  // Parsed as the path of a special URL; '?' and '#' here are literal path characters (they can
  // only come from escapes), and spaces and controls must not be trimmed off as URL whitespace.
  std::string path;
  for (const char c : modified) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '?' || c == '#' || u <= 0x20) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      // For '?', which is 0x3F, the high half is 3 and the low half 15, giving "%3F".
      path += '%';
      path += kHex[u >> 4];
      path += kHex[u & 0xF];
    } else {
      path += c;
    }
  }
  auto url = weburl::parse("https://dummy.invalid" + path);
  if (!url) return Error{"invalid pathname \"" + std::string(value) + "\""};
  std::string result = url->pathname();
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

// An opaque path has no segments to resolve, so it is only encoded and never sent through the URL
// parser.
Result<std::string> canonical_opaque_pathname(std::string_view value) {
  return encoded(without_tab_or_newline(value), weburl::EncodeSet::c0_control);
}

Result<std::string> canonical_search(std::string_view value) {
  return encoded(without_tab_or_newline(value), weburl::EncodeSet::special_query);
}

Result<std::string> canonical_hash(std::string_view value) {
  return encoded(without_tab_or_newline(value), weburl::EncodeSet::fragment);
}

}  // namespace weburl::pattern
