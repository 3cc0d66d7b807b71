/*
 * Parses a URL string, optionally against a base URL, into its components and rebuilds the
 * normalised text from them. Input is first repaired as UTF-8 and trimmed, then a state machine
 * walks it once, with occasional steps back, filling a Url; any failure yields no result. The
 * finished Url is serialised into its stored href before being handed out, so that text matches
 * the components. Accessors then derive their strings from the same fields. Schemes in the special
 * table get extra treatment throughout, such as backslashes acting as slashes.
 */
#include "weburl/url.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "base/utf8.h"
#include "weburl/host.h"
#include "weburl/percent_encoding.h"

namespace weburl {
namespace {

// Negative so that it cannot equal an input byte, since bytes are widened from unsigned char to
// 0..255.
constexpr int kEof = -1;

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

// Stricter than the test above: "C|" is accepted there but not here. Stored paths are checked with
// this one because the path state rewrites '|' to ':' when it stores a leading drive letter.
bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// The letter must be a whole segment: "C:/x" and "C:" match, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char third = s[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

// Escaped dots count as dots, so "%2E." climbs a directory just as ".." does.
bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// Trims C0 controls and spaces at both ends and drops every tab and newline.
std::string_view prepare_input(std::string_view input, std::string& scratch) {
  while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
  while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
  bool has_tab_or_newline = false;
  for (const char c : input) has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(c);
  // Without tabs or newlines the caller's bytes are used directly and no copy is made.
  if (!has_tab_or_newline) return input;
  std::string cleaned;
  cleaned.reserve(input.size());
  for (const char c : input) {
    if (!is_tab_or_newline(c)) cleaned.push_back(c);
  }
  // The returned view points into scratch here, so scratch has to outlive the use of the result.
  scratch = std::move(cleaned);
  return scratch;
}

enum class State {
  scheme_start,
  scheme,
  no_scheme,
  special_relative_or_authority,
  path_or_authority,
  relative,
  relative_slash,
  special_authority_slashes,
  special_authority_ignore_slashes,
  authority,
  host,
  port,
  file,
  file_slash,
  file_host,
  path_start,
  path,
  opaque_path,
  query,
  fragment,
};

struct SchemeInfo {
  std::string_view name;
  std::optional<std::uint16_t> port;
};

// "file" is special but has no default port, so default_port gives the same empty answer for it as
// for an unknown scheme. Use is_special_scheme to tell them apart.
constexpr std::array<SchemeInfo, 6> kSpecialSchemes{{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  for (const SchemeInfo& info : kSpecialSchemes) {
    if (info.name == scheme) return true;
  }
  return false;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  for (const SchemeInfo& info : kSpecialSchemes) {
    if (info.name == scheme) return info.port;
  }
  return std::nullopt;
}

// One parser serves one input: run() builds it, calls parse() and moves the finished Url out. The
// parser owns only the Url under construction.
class UrlParser {
 public:
  static std::optional<Url> run(std::string_view raw_input, const Url* base);

 private:
  UrlParser(std::string_view input, const Url* base) : in_(input), base_(base) {}
  bool parse();
  void shorten_path();
  void set_scheme(std::string scheme);
  void copy_authority_from_base();

  // A view, not a copy: the strings in run() that may back it must live until parsing ends.
  std::string_view in_;
  // Null when there is no base. The relative states dereference it without a check, since they are
  // entered only after a non-null test.
  const Url* base_;
  Url url_;
};

// Sets both fields together because later states consult the special flag to choose delimiters and
// encode sets.
void UrlParser::set_scheme(std::string scheme) {
  url_.special_ = is_special_scheme(scheme);
  url_.scheme_ = std::move(scheme);
}

void UrlParser::copy_authority_from_base() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

void UrlParser::shorten_path() {
  std::vector<std::string>& path = url_.path_;
  if (url_.scheme_ == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

// The basic URL parser's state machine, without state override. The input is
// walked byte by byte: every byte of a multi-byte UTF-8 sequence is >= 0x80,
// matches none of the ASCII delimiters and is in every percent-encode set, so
// this is the same as walking code points.
bool UrlParser::parse() {
  const auto n = static_cast<std::ptrdiff_t>(in_.size());
  // Signed, because stepping back from the first byte takes it to -1 before the loop increments
  // it.
  std::ptrdiff_t p = 0;
  State state = State::scheme_start;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  bool port_seen = false;
  std::uint32_t port_value = 0;
  auto at = [&](std::ptrdiff_t i) {
    return i >= 0 && i < n ? static_cast<int>(static_cast<unsigned char>(in_[static_cast<std::size_t>(i)]))
                           : kEof;
  };
  auto remaining = [&] { return in_.substr(static_cast<std::size_t>(p)); };

  // A state that wants the next state to see the same byte does --p to cancel this increment. The
  // end of input is handed to states as kEof, and parsing stops only when a state leaves p at or
  // past the end; a state that steps back there gives its successor a turn with kEof.
  for (;; ++p) {
    const int c = at(p);
    const char ch = static_cast<char>(c);
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer.push_back(to_lower(c));
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p;
        }
        break;

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer.push_back(to_lower(c));
        } else if (c == ':') {
          set_scheme(std::move(buffer));
          // A moved-from string has an unspecified value, so it is cleared before later states
          // append to it.
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::file;
          } else if (url_.special_ && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state = State::special_relative_or_authority;
          } else if (url_.special_) {
            state = State::special_authority_slashes;
          } else if (at(p + 1) == '/') {
            state = State::path_or_authority;
            ++p;
          } else {
            // No slash after a non-special scheme, as in "mailto:x", so the rest is one opaque
            // string rather than a list of segments.
            url_.opaque_path_ = true;
            state = State::opaque_path;
          }
        } else {
          buffer.clear();
          state = State::no_scheme;
          // What looked like a scheme was not one, so the input is read again from its start: the
          // loop turns -1 into 0.
          p = -1;
        }
        break;

      case State::no_scheme:
        // A base with an opaque path has no segments to resolve against, so the only reference it
        // accepts is one starting with '#'.
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return false;
        if (base_->opaque_path_) {
          set_scheme(base_->scheme_);
          url_.opaque_path_ = true;
          url_.opaque_path_text_ = base_->opaque_path_text_;
          url_.query_ = base_->query_;
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (base_->scheme_ != "file") {
          state = State::relative;
          --p;
        } else {
          state = State::file;
          --p;
        }
        break;

      case State::special_relative_or_authority:
        if (c == '/' && at(p + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::relative;
          --p;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::relative:
        set_scheme(base_->scheme_);
        if (c == '/' || (url_.special_ && c == '\\')) {
          state = State::relative_slash;
        } else {
          copy_authority_from_base();
          url_.path_ = base_->path_;
          // An empty reference keeps the base's path and query but not its fragment. "?x" replaces
          // the query and keeps the path.
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            shorten_path();
            state = State::path;
            --p;
          }
        }
        break;

      case State::relative_slash:
        if (url_.special_ && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          // A single slash keeps the base's host, port and credentials, but the path starts
          // afresh.
          copy_authority_from_base();
          state = State::path;
          --p;
        }
        break;

      case State::special_authority_slashes:
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        state = State::special_authority_ignore_slashes;
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;

      case State::authority:
        if (c == '@') {
          // An earlier '@' turned out to belong to the credentials, so it is put back in escaped
          // form. For "a@b@h" the username becomes "a%40b" and the host is "h".
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (const char b : buffer) {
            // Only the first colon separates username from password. The flag outlives the buffer,
            // so text after a later '@' still goes to the password.
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            percent_encode_append(password_token_seen ? url_.password_ : url_.username_,
                                  std::string_view(&b, 1), EncodeSet::userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return false;
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          std::ptrdiff_t end = p + 1;
          while (end < n) {
            const char d = in_[static_cast<std::size_t>(end)];
            if (d == '@' || d == '/' || d == '?' || d == '#' || (url_.special_ && d == '\\')) break;
            ++end;
          }
          // Kept raw rather than escaped, because the step back above relies on the buffer's
          // length equalling the input bytes it covers.
          buffer.append(in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)));
          p = end - 1;
        }
        break;

      case State::host:
        // Inside brackets a colon belongs to an IPv6 address, so "[::1]:80" is split only at the
        // last colon.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return false;
          std::optional<std::string> host = parse_host(buffer, !url_.special_);
          if (!host) return false;
          url_.host_ = std::move(host);
          buffer.clear();
          state = State::port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) {
          // Leaves the delimiter for path_start, which decides whether a path, query or fragment
          // follows.
          --p;
          if (url_.special_ && buffer.empty()) return false;
          std::optional<std::string> host = parse_host(buffer, !url_.special_);
          if (!host) return false;
          url_.host_ = std::move(host);
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(ch);
        }
        break;

      case State::port:
        if (is_digit(c)) {
          // Leading zeros are allowed, so the value saturates instead of the digit count.
          port_seen = true;
          // The cap exceeds 65535, so a port that is too large stays too large however many digits
          // follow, and the multiplication cannot overflow 32 bits.
          port_value = std::min<std::uint32_t>(port_value * 10 + static_cast<std::uint32_t>(c - '0'), 100000);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.special_ && c == '\\')) {
          if (port_seen) {
            if (port_value > 65535) return false;
            const auto value = static_cast<std::uint16_t>(port_value);
            if (default_port(url_.scheme_) == value) url_.port_.reset();
            else url_.port_ = value;
          }
          state = State::path_start;
          --p;
        } else {
          return false;
        }
        break;

      case State::file:
        set_scheme("file");
        // A file URL has a host even when it is empty, which makes serialize() write the "//".
        url_.host_ = std::string();
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          url_.path_ = base_->path_;
          url_.query_ = base_->query_;
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          } else if (c != kEof) {
            url_.query_.reset();
            // A drive letter makes the reference absolute, so the base path is discarded: "D|/x"
            // gives "/D:/x" whatever the base path was.
            if (!starts_with_windows_drive_letter(remaining())) shorten_path();
            else url_.path_.clear();
            state = State::path;
            --p;
          }
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") {
            url_.host_ = base_->host_;
            if (!starts_with_windows_drive_letter(remaining()) && !base_->path_.empty() &&
                is_normalized_windows_drive_letter(base_->path_[0])) {
              url_.path_.push_back(base_->path_[0]);
            }
          }
          state = State::path;
          --p;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // The buffer is kept: the path state takes it as the first segment.
            state = State::path;
          } else if (buffer.empty()) {
            url_.host_ = std::string();
            state = State::path_start;
          } else {
            std::optional<std::string> host = parse_host(buffer, false);
            if (!host) return false;
            if (*host == "localhost") host->clear();
            url_.host_ = std::move(host);
            buffer.clear();
            state = State::path_start;
          }
        } else {
          buffer.push_back(ch);
        }
        break;

      case State::path_start:
        if (url_.special_) {
          state = State::path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url_.query_ = std::string();
          state = State::query;
        } else if (c == '#') {
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --p;
        }
        break;

      case State::path: {
        const bool slash = c == '/' || (url_.special_ && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          if (is_double_dot_segment(buffer)) {
            shorten_path();
            // A closing dot segment leaves an empty last segment, which keeps the trailing slash:
            // "/a/b/.." becomes "/a/". When a slash follows, the next segment is added in its own
            // turn.
            if (!slash) url_.path_.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url_.path_.emplace_back();
          } else {
            // Only the first segment can be a drive letter. The '|' is still raw at this point
            // because the path encode set leaves it alone.
            if (url_.scheme_ == "file" && url_.path_.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url_.path_.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url_.query_ = std::string();
            state = State::query;
          } else if (c == '#') {
            url_.fragment_ = std::string();
            state = State::fragment;
          }
        } else {
          // The whole run up to the next delimiter is encoded in one go.
          std::ptrdiff_t end = p + 1;
          while (end < n) {
            const char d = in_[static_cast<std::size_t>(end)];
            if (d == '/' || d == '?' || d == '#' || (url_.special_ && d == '\\')) break;
            ++end;
          }
          // Dot segments can still be recognised in the encoded buffer, since neither '.' nor '%'
          // is changed by the path set.
          percent_encode_append(buffer, in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)),
                                EncodeSet::path);
          // Leaves p on the last byte of the run, so the loop's increment lands on the delimiter
          // or the end.
          p = end - 1;
        }
        break;
      }

      case State::opaque_path:
        if (c == '#') {
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (c == ' ') {
          // A space right before "?" or "#" is encoded, or it would end the
          // path when the serialisation is parsed again with those removed.
          const int next = at(p + 1);
          url_.opaque_path_text_ += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c == '?') {
          url_.query_ = std::string();
          state = State::query;
        } else if (c != kEof) {
          std::ptrdiff_t end = p + 1;
          while (end < n) {
            const char d = in_[static_cast<std::size_t>(end)];
            if (d == '#' || d == '?' || d == ' ') break;
            ++end;
          }
          // Only control and non-ASCII bytes are escaped here, so quotes, angle brackets and the
          // like stay as written.
          percent_encode_append(url_.opaque_path_text_,
                                in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)),
                                EncodeSet::c0_control);
          p = end - 1;
        }
        break;

      case State::query:
        if (c == '#') {
          url_.fragment_ = std::string();
          state = State::fragment;
        } else if (c != kEof) {
          const std::size_t hash = in_.find('#', static_cast<std::size_t>(p));
          const std::ptrdiff_t end = hash == std::string_view::npos ? n : static_cast<std::ptrdiff_t>(hash);
          // The query was set to an empty string before this state was entered, so it can be
          // dereferenced. Special schemes also escape the apostrophe.
          percent_encode_append(*url_.query_,
                                in_.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)),
                                url_.special_ ? EncodeSet::special_query : EncodeSet::query);
          p = end - 1;
        }
        break;

      case State::fragment:
        if (c != kEof) {
          // The fragment takes all the remaining input, so a further '#' is kept as ordinary text.
          percent_encode_append(*url_.fragment_, in_.substr(static_cast<std::size_t>(p)), EncodeSet::fragment);
          p = n - 1;
        }
        break;
    }
    if (p >= n) break;
  }
  return true;
}

std::optional<Url> UrlParser::run(std::string_view raw_input, const Url* base) {
  // Both strings are declared here so that the view given to the parser stays valid for the whole
  // parse.
  std::string repaired;
  std::string cleaned;
  const std::string_view input = prepare_input(base::lossy_utf8(raw_input, repaired), cleaned);
  UrlParser parser(input, base);
  if (!parser.parse()) return std::nullopt;
  parser.url_.serialize();
  // The explicit move is needed because a member of a local object is not moved implicitly on
  // return.
  return std::move(parser.url_);
}

void Url::serialize() {
  href_.clear();
  href_ += scheme_;
  href_.push_back(':');
  if (host_) {
    href_ += "//";
    if (includes_credentials()) {
      href_ += username_;
      if (!password_.empty()) {
        href_.push_back(':');
        href_ += password_;
      }
      href_.push_back('@');
    }
    href_ += *host_;
    if (port_) {
      href_.push_back(':');
      href_ += std::to_string(*port_);
    }
  }
  // Without this a path starting with an empty segment would read back as a host.
  if (!host_ && !opaque_path_ && path_.size() > 1 && path_[0].empty()) href_ += "/.";
  if (opaque_path_) {
    href_ += opaque_path_text_;
  } else {
    for (const std::string& segment : path_) {
      href_.push_back('/');
      href_ += segment;
    }
  }
  if (query_) {
    href_.push_back('?');
    href_ += *query_;
  }
  if (fragment_) {
    href_.push_back('#');
    href_ += *fragment_;
  }
}

// The port appears only when it differs from the scheme's default, because parsing drops a default
// one.
std::string Url::host() const {
  if (!host_) return std::string();
  if (!port_) return *host_;
  return *host_ + ":" + std::to_string(*port_);
}

// The "/." guard that serialize() may insert is not part of the path, so it does not show up here.
std::string Url::pathname() const {
  if (opaque_path_) return opaque_path_text_;
  std::string out;
  for (const std::string& segment : path_) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::search() const {
  // A query that is present but empty gives "" here, although href_ keeps its '?'. The fragment
  // works the same way in hash().
  if (!query_ || query_->empty()) return std::string();
  return "?" + *query_;
}

std::string Url::hash() const {
  if (!fragment_ || fragment_->empty()) return std::string();
  return "#" + *fragment_;
}

std::string Url::origin() const {
  // A blob URL carries another URL as its path and takes that URL's origin, but only for http and
  // https; other inner schemes, or a path that fails to parse, give "null".
  if (scheme_ == "blob") {
    const std::optional<Url> inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  // "file" is left out although it is special, so its origin is "null".
  if (scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss" || scheme_ == "ftp") {
    return scheme_ + "://" + host();
  }
  return "null";
}

std::optional<Url> parse(std::string_view input, const Url* base) { return UrlParser::run(input, base); }

std::optional<Url> parse(std::string_view input, std::string_view base) {
  // The base must itself parse without a base; if it fails, the result is empty even when the
  // input is an absolute URL. The parsed base lives in this function, which suffices because run()
  // needs the pointer only during the call.
  const std::optional<Url> base_url = UrlParser::run(base, nullptr);
  if (!base_url) return std::nullopt;
  return UrlParser::run(input, &*base_url);
}

}  // namespace weburl
