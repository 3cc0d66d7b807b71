/*
 * Turns the host text of a URL into its serialised form, or nothing when it is rejected. Brackets
 * are tested first and lead to IPv6 for any scheme; is_opaque then chooses between plain
 * percent-encoding and the domain steps. Those steps feed each other in a fixed order: decode, map
 * to ASCII, reject forbidden characters, try IPv4.
 */
#include "weburl/host.h"

#include "base/utf8.h"
#include "weburl/idna.h"
#include "weburl/ipv4.h"
#include "weburl/ipv6.h"
#include "weburl/percent_encoding.h"

namespace weburl {
namespace {

// Empty input yields an empty string rather than nullopt, so it counts as a host.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (const char c : input) {
    if (is_forbidden_host_code_point(c)) return std::nullopt;
  }
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, EncodeSet::c0_control);
  return out;
}

}  // namespace

bool is_forbidden_host_code_point(char c) {
  switch (c) {
    case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_code_point(char c) {
  // Where char is signed, bytes from 0x80 up would be negative and pass the <= 0x1F test without
  // this cast.
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const std::optional<Ipv6Address> address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return "[" + serialize_ipv6(*address) + "]";
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return std::nullopt;

  const std::string decoded = percent_decode(input);
  std::string scratch;
  const std::optional<std::string> ascii = domain_to_ascii(base::lossy_utf8(decoded, scratch));
  if (!ascii) return std::nullopt;
  // Decoding can expose delimiters, so "a%2Fb" has become "a/b" by now and is rejected here.
  for (const char c : *ascii) {
    if (is_forbidden_domain_code_point(c)) return std::nullopt;
  }
  if (ends_in_a_number(*ascii)) {
    const std::optional<std::uint32_t> address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return serialize_ipv4(*address);
  }
  return ascii;
}

}  // namespace weburl
