// Pure decisions of the command channel; see command_route.h.
#include "channel/command_route.h"

#include <glib.h>

#include "base/ascii.h"
#include "window/channel_host.h"
#include "channel/call_body.h"

#include <algorithm>
#include <cctype>

namespace shell::detail {

// Turns the parts of a command request into checked values: the path into a name, the Origin
// header into a CallOrigin, the body into Args. A request that cannot be read comes back as an
// empty optional or an Error holding text for the page. route_call then combines name, window
// label and origin into a Route; it parses the origin itself and takes the access check and the
// shell's table as callbacks. Nothing here keeps state between calls.
std::string not_found_text(std::string_view command) {
  std::string out = "Command ";
  out.append(command).append(" not found");
  return out;
}

namespace {

bool is_lower_alpha(char c) { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Upper case is refused rather than folded, so "http" passes and "HTTP" does not. The empty test
// has to come first because front() on an empty view is undefined.
bool valid_scheme(std::string_view s) {
  if (s.empty() || !is_lower_alpha(s.front())) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return is_lower_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.'; });
}

// A host as an engine serialises it in an origin: a lower-case domain or IPv4 address (IDNA
// already applied), or a bracketed IPv6 address.
bool valid_host(std::string_view h) {
  if (h.empty()) return false;
  if (h.front() == '[') {
    // The size test refuses "[]", so the scan between the brackets below has at least one
    // character to look at.
    if (h.size() < 3 || h.back() != ']') return false;
    return std::all_of(h.begin() + 1, h.end() - 1, [](char c) {
      return is_digit(c) || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
    });
  }
  return std::all_of(h.begin(), h.end(),
                     [](char c) { return is_lower_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_'; });
}

bool valid_port(std::string_view p) {
  // Five digits at most and digits only, checked before the conversion, keep std::stoul from
  // throwing. "70000" gets through both tests and is refused by the range.
  if (p.empty() || p.size() > 5) return false;
  if (!std::all_of(p.begin(), p.end(), is_digit)) return false;
  return std::stoul(std::string(p)) <= 65535;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values other than EOF, which a plain char
           // above 0x7F can be, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}


}  // namespace

std::string bad_args_text(std::string_view command, std::string_view reason) {
  std::string out = "invalid args for command ";
  out.append(command).append(": ").append(reason);
  return out;
}

std::optional<acl::CallOrigin> parse_call_origin(std::optional<std::string_view> origin_header) {
  if (!origin_header) return std::nullopt;
  const std::string_view text = *origin_header;
  const auto sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;  // "null" and every other opaque origin
  const std::string_view scheme = text.substr(0, sep);
  std::string_view authority = text.substr(sep + 3);
  if (!valid_scheme(scheme)) return std::nullopt;

  std::string_view host = authority;
  // An IPv6 host contains colons itself, so the port is looked for only after the closing bracket:
  // "[::1]:8080" gives host "[::1]" and rest ":8080".
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !valid_port(rest.substr(1)))) return std::nullopt;
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    // The split is at the first colon, so "a:1:2" leaves "1:2" as the port and is refused, as is
    // "a:" with an empty port.
    if (!valid_port(authority.substr(colon + 1))) return std::nullopt;
  }
  if (!valid_host(host)) return std::nullopt;

  // Pages on the app-local scheme are served by the shell from its own asset table, whatever
  // host their address names, so they are the program's own.
  if (scheme == kAppScheme) return acl::CallOrigin{acl::CallOrigin::Kind::Local, {}};
  return acl::CallOrigin{acl::CallOrigin::Kind::Remote, std::string(text)};
}

std::optional<std::string> decode_command_path(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  path.remove_prefix(1);
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // Both hex digits must lie inside the path: in "%4" i + 2 equals the size and the escape is
    // refused.
    if (i + 2 >= path.size()) return std::nullopt;
    const int hi = base::hex_value(path[i + 1]);
    const int lo = base::hex_value(path[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "%2F" this is 2 * 16 + 15 = 47, a slash. Decoded output is not scanned again, so "%2541"
    // ends as "%41".
    const char decoded = static_cast<char>(hi * 16 + lo);
    if (decoded == '\0') return std::nullopt;
    out += decoded;
    i += 2;
  }
  // A literal NUL cannot reach here from a URI, but the name goes on into C APIs and log lines.
  if (out.find('\0') != std::string::npos) return std::nullopt;
  // Checked on the whole decoded name, since one character may arrive as several escapes, as in
  // "%C3%A9". The path "/" passes and gives an empty name.
  if (!g_utf8_validate_len(out.data(), out.size(), nullptr)) return std::nullopt;
  return out;
}

Result<Args> parse_call_args(std::string command, std::string_view content_type,
                             const std::shared_ptr<base::ByteBuffer>& body) {
  // The size is tested before the body is copied or parsed.
  if (body->size() > kMaxCallBody) return Error{bad_args_text(command, kBodyTooLarge)};
  // Parameters after ';' are dropped; without one, find gives npos and substr keeps the whole
  // value.
  const std::string_view media = trim(content_type.substr(0, content_type.find(';')));
  if (iequals(media, "application/octet-stream"))
    return Args(std::move(command), std::vector<std::uint8_t>(body->begin(), body->end()));

  if (body->empty()) return Args(std::move(command), Json::object());
  std::vector<Args::TextInBody> texts;
  Result<Json> parsed = parse_json_body(*body, &texts);
  if (!parsed) return Error{bad_args_text(command, parsed.error().text)};
  if (parsed->is_null()) return Args(std::move(command), Json::object());
  if (!parsed->is_object()) return Error{bad_args_text(command, "expected a JSON object")};
  // Without texts standing in the body the arguments do not take a reference to it.
  if (texts.empty()) return Args(std::move(command), std::move(parsed).value());
  return Args(std::move(command), std::move(parsed).value(), body, std::move(texts));
}

Result<Args> parse_call_args(std::string command, std::string_view content_type, std::span<const std::uint8_t> body) {
  return parse_call_args(std::move(command), content_type, std::make_shared<base::ByteBuffer>(padded_body(body)));
}

Route route_call(std::string_view command, std::optional<std::string_view> window_label,
                 std::optional<std::string_view> origin_header, const AllowsFn& allows,
                 const ShellKnowsFn& shell_knows) {
  Route route;
  // Route starts as Refused, so with this text set in advance each early return below is a
  // complete refusal.
  route.error = acl::not_allowed_text(command);
  // A web view the shell does not own has no label the tables could grant.
  if (!window_label) return route;
  auto origin = parse_call_origin(origin_header);
  if (!origin) return route;
  // An empty callback counts as a refusal; calling it would throw std::bad_function_call.
  if (!allows || !allows(command, *window_label, *origin)) return route;

  route.origin = std::move(*origin);
  route.error.clear();
  // substr clamps to the length of the name, so a name shorter than the prefix just compares
  // unequal.
  if (command.substr(0, kPluginPrefix.size()) == kPluginPrefix) {
    if (shell_knows && shell_knows(command)) {
      route.kind = RouteKind::Shell;
    } else {
      route.kind = RouteKind::NotFound;
      route.error = not_found_text(command);
    }
    return route;
  }
  route.kind = RouteKind::Program;
  return route;
}

}  // namespace shell::detail
