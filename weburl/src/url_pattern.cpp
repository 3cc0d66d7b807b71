#include "weburl/url_pattern.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "weburl/host.h"
#include "weburl/percent_encoding.h"
#include "weburl/url.h"

namespace weburl {
namespace {

using Part = UrlPattern::Part;
using Component = UrlPattern::Component;
constexpr std::size_t kComponents = 8;

// Tokens.

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };

struct Token {
  TokenType type;
  std::size_t index;  // byte offset of the token's text in the input
  std::string value;
};

enum class Policy { Strict, Lenient };

// The input is checked to be UTF-8 before tokenizing; a code point is one sequence of bytes.
struct CodePoint {
  char32_t value;
  std::size_t next;
};

CodePoint code_point_at(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = 1;
  char32_t value = lead;
  if (lead >= 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else if (lead >= 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xC0) {
    length = 2;
    value = lead & 0x1F;
  }
  for (std::size_t k = 1; k < length && i + k < s.size(); ++k) {
    value = (value << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  return {value, std::min(s.size(), i + length)};
}

bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t length;
    char32_t min;
    if (b < 0x80) {
      ++i;
      continue;
    } else if (b >= 0xC2 && b < 0xE0) {
      length = 2;
      min = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
      length = 3;
      min = 0x800;
    } else if (b >= 0xF0 && b < 0xF5) {
      length = 4;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + length > s.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    const char32_t cp = code_point_at(s, i).value;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Names are refused later anyway; outside ASCII every letter-like code point is taken as part of
// a name, which only decides where the (refused) name token ends.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c >= 0x80) return c != 0x2028 && c != 0x2029;
  if (is_ascii_alpha(c) || c == '$' || c == '_') return true;
  return !first && is_ascii_digit(c);
}

class Tokenizer {
 public:
  Tokenizer(std::string_view input, Policy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    while (index_ < input_.size()) {
      const CodePoint cp = code_point_at(input_, index_);
      const char32_t c = cp.value;
      if (c == '*') {
        add(TokenType::Asterisk, cp.next, index_, cp.next);
      } else if (c == '+' || c == '?') {
        add(TokenType::OtherModifier, cp.next, index_, cp.next);
      } else if (c == '\\') {
        if (cp.next >= input_.size()) {
          if (!error(cp.next, index_)) return failure();
          continue;
        }
        const CodePoint escaped = code_point_at(input_, cp.next);
        add(TokenType::EscapedChar, escaped.next, cp.next, escaped.next);
      } else if (c == '{') {
        add(TokenType::Open, cp.next, index_, cp.next);
      } else if (c == '}') {
        add(TokenType::Close, cp.next, index_, cp.next);
      } else if (c == ':') {
        std::size_t position = cp.next;
        const std::size_t start = position;
        while (position < input_.size()) {
          const CodePoint n = code_point_at(input_, position);
          if (!is_valid_name_code_point(n.value, position == start)) break;
          position = n.next;
        }
        if (position <= start) {
          if (!error(start, index_)) return failure();
          continue;
        }
        add(TokenType::Name, position, start, position);
      } else if (c == '(') {
        if (!regexp(cp.next)) return failure();
      } else {
        add(TokenType::Char, cp.next, index_, cp.next);
      }
    }
    tokens_.push_back(Token{TokenType::End, input_.size(), std::string()});
    return std::move(tokens_);
  }

 private:
  void add(TokenType type, std::size_t next, std::size_t value_start, std::size_t value_end) {
    tokens_.push_back(Token{type, index_, std::string(input_.substr(value_start, value_end - value_start))});
    index_ = next;
  }

  // Lenient: the offending text becomes an invalid-char token. Strict: the pattern fails.
  bool error(std::size_t next, std::size_t value_start) {
    if (policy_ == Policy::Strict) {
      failed_at_ = index_;
      return false;
    }
    add(TokenType::InvalidChar, next, value_start, next);
    return true;
  }

  Result<std::vector<Token>> failure() const {
    return Error{"invalid pattern syntax at offset " + std::to_string(failed_at_)};
  }

  // A "(...)" group, scanned only to find where it ends; such groups are refused when compiled.
  bool regexp(std::size_t after_open) {
    int depth = 1;
    std::size_t position = after_open;
    const std::size_t start = position;
    while (position < input_.size()) {
      const CodePoint cp = code_point_at(input_, position);
      if (cp.value >= 0x80 || (position == start && cp.value == '?')) return error(start, index_);
      if (cp.value == '\\') {
        if (cp.next >= input_.size()) return error(start, index_);
        const CodePoint escaped = code_point_at(input_, cp.next);
        if (escaped.value >= 0x80) return error(start, index_);
        position = escaped.next;
        continue;
      }
      if (cp.value == ')') {
        if (--depth == 0) {
          position = cp.next;
          break;
        }
      } else if (cp.value == '(') {
        ++depth;
        if (cp.next >= input_.size() || code_point_at(input_, cp.next).value != '?') {
          return error(start, index_);
        }
      }
      position = cp.next;
    }
    if (depth != 0 || position - start - 1 == 0) return error(start, index_);
    add(TokenType::Regexp, position, start, position - 1);
    return true;
  }

  std::string_view input_;
  Policy policy_;
  std::size_t index_ = 0;
  std::size_t failed_at_ = 0;
  std::vector<Token> tokens_;
};

// Canonical forms of fixed text, per component.

using Encoder = std::function<Result<std::string>(std::string_view)>;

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

std::string lower(std::string value) {
  for (char& c : value) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return value;
}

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
  return [protocol = std::move(protocol)](std::string_view value) -> Result<std::string> {
    if (value.empty()) return std::string();
    // Stricter than the URL parser's port setter, which would quietly drop a tail like "80a": a
    // pattern that names a port must name exactly a port.
    std::uint32_t port = 0;
    const auto* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, port);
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
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified += without_tab_or_newline(value);
  // Parsed as the path of a special URL; '?' and '#' here are literal path characters (they can
  // only come from escapes), and spaces and controls must not be trimmed off as URL whitespace.
  std::string path;
  for (const char c : modified) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '?' || c == '#' || u <= 0x20) {
      static constexpr char kHex[] = "0123456789ABCDEF";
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

Result<std::string> canonical_opaque_pathname(std::string_view value) {
  return encoded(without_tab_or_newline(value), weburl::EncodeSet::c0_control);
}

Result<std::string> canonical_search(std::string_view value) {
  return encoded(without_tab_or_newline(value), weburl::EncodeSet::special_query);
}

Result<std::string> canonical_hash(std::string_view value) {
  return encoded(without_tab_or_newline(value), weburl::EncodeSet::fragment);
}

// A component's pattern string → parts.

Part::Modifier modifier_of(const Token* token) {
  if (token == nullptr) return Part::Modifier::None;
  if (token->value == "?") return Part::Modifier::Optional;
  if (token->value == "*") return Part::Modifier::ZeroOrMore;
  return Part::Modifier::OneOrMore;
}

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, const Encoder& encode, std::string_view prefix_code_point)
      : tokens_(std::move(tokens)), encode_(encode), prefix_code_point_(prefix_code_point) {}

  Result<std::vector<Part>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = consume(TokenType::Char);
      const Token* name_token = consume(TokenType::Name);
      const Token* wildcard = consume(TokenType::Regexp);
      if (name_token == nullptr && wildcard == nullptr) wildcard = consume(TokenType::Asterisk);
      if (name_token != nullptr || wildcard != nullptr) {
        if (auto refused = refuse(name_token, wildcard); !refused.ok()) return refused.error();
        std::string prefix = char_token != nullptr ? char_token->value : std::string();
        if (!prefix.empty() && prefix != prefix_code_point_) {
          pending_ += prefix;
          prefix.clear();
        }
        if (auto flushed = flush(); !flushed.ok()) return flushed.error();
        const Token* modifier = consume_modifier();
        if (auto added = add(prefix, wildcard, "", modifier); !added.ok()) return added.error();
        continue;
      }
      const Token* fixed = char_token != nullptr ? char_token : consume(TokenType::EscapedChar);
      if (fixed != nullptr) {
        pending_ += fixed->value;
        continue;
      }
      if (consume(TokenType::Open) != nullptr) {
        std::string prefix = consume_text();
        const Token* inner_name = consume(TokenType::Name);
        const Token* inner = consume(TokenType::Regexp);
        if (inner_name == nullptr && inner == nullptr) inner = consume(TokenType::Asterisk);
        if (auto refused = refuse(inner_name, inner); !refused.ok()) return refused.error();
        std::string suffix = consume_text();
        if (consume(TokenType::Close) == nullptr) return unexpected();
        const Token* modifier = consume_modifier();
        if (auto added = add(prefix, inner, suffix, modifier); !added.ok()) return added.error();
        continue;
      }
      if (auto flushed = flush(); !flushed.ok()) return flushed.error();
      if (consume(TokenType::End) == nullptr) return unexpected();
    }
    return std::move(parts_);
  }

 private:
  const Token* consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* consume_modifier() {
    const Token* token = consume(TokenType::OtherModifier);
    return token != nullptr ? token : consume(TokenType::Asterisk);
  }
  std::string consume_text() {
    std::string text;
    for (;;) {
      const Token* token = consume(TokenType::Char);
      if (token == nullptr) token = consume(TokenType::EscapedChar);
      if (token == nullptr) return text;
      text += token->value;
    }
  }

  static Result<void> refuse(const Token* name, const Token* wildcard) {
    if (name != nullptr) return Error{"named groups are not supported (\":" + name->value + "\")"};
    if (wildcard != nullptr && wildcard->type == TokenType::Regexp) {
      return Error{"regular-expression groups are not supported (\"(" + wildcard->value + ")\")"};
    }
    return {};
  }

  Result<std::vector<Part>> unexpected() const {
    const Token& token = tokens_[std::min(index_, tokens_.size() - 1)];
    return Error{"unexpected \"" + token.value + "\" at offset " + std::to_string(token.index)};
  }

  Result<void> flush() {
    if (pending_.empty()) return {};
    auto value = encode_(pending_);
    pending_.clear();
    if (!value.ok()) return value.error();
    parts_.push_back(Part{Part::Kind::Fixed, Part::Modifier::None, std::move(*value), {}, {}});
    return {};
  }

  Result<void> add(const std::string& prefix, const Token* wildcard, const std::string& suffix,
                   const Token* modifier_token) {
    const Part::Modifier modifier = modifier_of(modifier_token);
    if (wildcard == nullptr && modifier == Part::Modifier::None) {
      pending_ += prefix;
      return {};
    }
    if (auto flushed = flush(); !flushed.ok()) return flushed;
    if (wildcard == nullptr) {
      if (prefix.empty()) return {};
      auto value = encode_(prefix);
      if (!value.ok()) return value.error();
      parts_.push_back(Part{Part::Kind::Fixed, modifier, std::move(*value), {}, {}});
      return {};
    }
    auto encoded_prefix = encode_(prefix);
    if (!encoded_prefix.ok()) return encoded_prefix.error();
    auto encoded_suffix = encode_(suffix);
    if (!encoded_suffix.ok()) return encoded_suffix.error();
    parts_.push_back(Part{Part::Kind::Wildcard, modifier, {}, std::move(*encoded_prefix), std::move(*encoded_suffix)});
    return {};
  }

  std::vector<Token> tokens_;
  const Encoder& encode_;
  std::string_view prefix_code_point_;
  std::size_t index_ = 0;
  std::string pending_;
  std::vector<Part> parts_;
};

Result<std::vector<Part>> compile(std::string_view text, const Encoder& encode, std::string_view prefix_code_point) {
  auto tokens = Tokenizer(text, Policy::Strict).run();
  if (!tokens.ok()) return tokens.error();
  return PatternParser(std::move(*tokens), encode, prefix_code_point).run();
}

// Matching.

// What the standard's generated regular expressions accept, without a regex engine. With ".*" as
// the only wildcard every part reduces to: a fixed text repeated within bounds, or an optional or
// required "prefix .* suffix" (one or more repetitions of that block match exactly what one does).
// The standard's ".*" stops at line terminators, which never occur in a parsed URL's components.
// Failed (part, offset) pairs are remembered, so the worst case stays polynomial.
class Matcher {
 public:
  Matcher(const std::vector<Part>& parts, std::string_view text)
      : parts_(parts), text_(text), failed_((parts.size() + 1) * (text.size() + 1), false) {}

  bool run() { return match(0, 0); }

 private:
  bool match(std::size_t part, std::size_t at) {
    if (part == parts_.size()) return at == text_.size();
    const std::size_t slot = part * (text_.size() + 1) + at;
    if (failed_[slot]) return false;
    const bool ok = parts_[part].kind == Part::Kind::Fixed ? fixed(part, at) : wildcard(part, at);
    if (!ok) failed_[slot] = true;
    return ok;
  }

  bool fixed(std::size_t part, std::size_t at) {
    const Part& p = parts_[part];
    const bool at_least_once = p.modifier == Part::Modifier::None || p.modifier == Part::Modifier::OneOrMore;
    const bool at_most_once = p.modifier == Part::Modifier::None || p.modifier == Part::Modifier::Optional;
    if (p.value.empty()) return match(part + 1, at);
    std::size_t count = 0;
    for (;;) {
      if ((count > 0 || !at_least_once) && match(part + 1, at)) return true;
      if ((at_most_once && count == 1) || text_.substr(at, p.value.size()) != p.value) return false;
      at += p.value.size();
      ++count;
    }
  }

  bool wildcard(std::size_t part, std::size_t at) {
    const Part& p = parts_[part];
    const bool optional = p.modifier == Part::Modifier::Optional || p.modifier == Part::Modifier::ZeroOrMore;
    if (optional && match(part + 1, at)) return true;
    if (text_.substr(at, p.prefix.size()) != p.prefix) return false;
    for (std::size_t end = at + p.prefix.size(); end + p.suffix.size() <= text_.size(); ++end) {
      if (text_.substr(end, p.suffix.size()) == p.suffix && match(part + 1, end + p.suffix.size())) return true;
    }
    return false;
  }

  const std::vector<Part>& parts_;
  std::string_view text_;
  std::vector<bool> failed_;
};

bool matches_parts(const std::vector<Part>& parts, std::string_view text) { return Matcher(parts, text).run(); }

constexpr std::string_view kSpecialSchemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

bool matches_special_scheme(const std::vector<Part>& protocol) {
  return std::any_of(std::begin(kSpecialSchemes), std::end(kSpecialSchemes),
                     [&](std::string_view scheme) { return matches_parts(protocol, scheme); });
}

// The constructor string → component texts.

enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

std::optional<Component> component_of(State state) {
  switch (state) {
    case State::Protocol: return Component::Protocol;
    case State::Username: return Component::Username;
    case State::Password: return Component::Password;
    case State::Hostname: return Component::Hostname;
    case State::Port: return Component::Port;
    case State::Pathname: return Component::Pathname;
    case State::Search: return Component::Search;
    case State::Hash: return Component::Hash;
    default: return std::nullopt;
  }
}

using Texts = std::array<std::optional<std::string>, kComponents>;

std::optional<std::string>& at(Texts& texts, Component c) { return texts[static_cast<std::size_t>(c)]; }

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  Result<Texts> run() {
    while (index_ < tokens_.size()) {
      increment_ = 1;
      if (tokens_[index_].type == TokenType::End) {
        if (state_ == State::Init) {
          // No protocol: a relative pattern, which only means something against a base URL.
          return Error{"a pattern needs a protocol (no base URL to resolve against)"};
        }
        if (state_ == State::Authority) {
          rewind_and_set(State::Hostname);
          index_ += increment_;
          continue;
        }
        change(State::Done, 0);
        break;
      }
      if (tokens_[index_].type == TokenType::Open) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      if (group_depth_ > 0) {
        if (tokens_[index_].type == TokenType::Close) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      if (auto stepped = step(); !stepped.ok()) return stepped.error();
      index_ += increment_;
    }
    if (at(result_, Component::Hostname) && !at(result_, Component::Port)) at(result_, Component::Port) = "";
    return std::move(result_);
  }

 private:
  Result<void> step() {
    switch (state_) {
      case State::Init:
        if (is_char(index_, ":")) rewind_and_set(State::Protocol);
        break;
      case State::Protocol:
        if (is_char(index_, ":")) {
          auto protocol = compile(component_string(), canonical_protocol, "");
          if (!protocol.ok()) return protocol.error();
          protocol_is_special_ = matches_special_scheme(*protocol);
          State next = State::Pathname;
          std::size_t skip = 1;
          if (is_char(index_ + 1, "/") && is_char(index_ + 2, "/")) {
            next = State::Authority;
            skip = 3;
          } else if (protocol_is_special_) {
            next = State::Authority;
          }
          change(next, skip);
        }
        break;
      case State::Authority:
        if (is_char(index_, "@")) {
          rewind_and_set(State::Username);
        } else if (is_char(index_, "/") || is_search_prefix() || is_char(index_, "#")) {
          rewind_and_set(State::Hostname);
        }
        break;
      case State::Username:
        if (is_char(index_, ":")) {
          change(State::Password, 1);
        } else if (is_char(index_, "@")) {
          change(State::Hostname, 1);
        }
        break;
      case State::Password:
        if (is_char(index_, "@")) change(State::Hostname, 1);
        break;
      case State::Hostname:
        if (is_char(index_, "[")) {
          ++bracket_depth_;
        } else if (is_char(index_, "]")) {
          --bracket_depth_;
        } else if (is_char(index_, ":") && bracket_depth_ == 0) {
          change(State::Port, 1);
        } else if (is_char(index_, "/")) {
          change(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change(State::Search, 1);
        } else if (is_char(index_, "#")) {
          change(State::Hash, 1);
        }
        break;
      case State::Port:
        if (is_char(index_, "/")) {
          change(State::Pathname, 0);
        } else if (is_search_prefix()) {
          change(State::Search, 1);
        } else if (is_char(index_, "#")) {
          change(State::Hash, 1);
        }
        break;
      case State::Pathname:
        if (is_search_prefix()) {
          change(State::Search, 1);
        } else if (is_char(index_, "#")) {
          change(State::Hash, 1);
        }
        break;
      case State::Search:
        if (is_char(index_, "#")) change(State::Hash, 1);
        break;
      case State::Hash:
      case State::Done:
        break;
    }
    return {};
  }

  const Token& token(std::size_t i) const { return i < tokens_.size() ? tokens_[i] : tokens_.back(); }

  // A character that stands for itself here: not a modifier, wildcard or group.
  bool is_char(std::size_t i, std::string_view value) const {
    const Token& t = token(i);
    return t.value == value &&
           (t.type == TokenType::Char || t.type == TokenType::EscapedChar || t.type == TokenType::InvalidChar);
  }

  // "?" after a name, group or wildcard is that part's modifier, not the start of the query.
  bool is_search_prefix() const {
    if (is_char(index_, "?")) return true;
    if (token(index_).value != "?") return false;
    if (index_ == 0) return true;
    const TokenType previous = token(index_ - 1).type;
    return previous != TokenType::Name && previous != TokenType::Regexp && previous != TokenType::Close &&
           previous != TokenType::Asterisk;
  }

  std::string component_string() const {
    const std::size_t start = token(component_start_).index;
    const std::size_t end = token(index_).index;
    return std::string(input_.substr(start, end - start));
  }

  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set(State state) {
    rewind();
    state_ = state;
  }

  static bool in(State s, std::initializer_list<State> set) { return std::find(set.begin(), set.end(), s) != set.end(); }

  void change(State next, std::size_t skip) {
    if (auto component = component_of(state_)) at(result_, *component) = component_string();
    if (state_ != State::Init && next != State::Done) {
      using S = State;
      if (in(state_, {S::Protocol, S::Authority, S::Username, S::Password}) &&
          in(next, {S::Port, S::Pathname, S::Search, S::Hash}) && !at(result_, Component::Hostname)) {
        at(result_, Component::Hostname) = "";
      }
      if (in(state_, {S::Protocol, S::Authority, S::Username, S::Password, S::Hostname, S::Port}) &&
          in(next, {S::Search, S::Hash}) && !at(result_, Component::Pathname)) {
        at(result_, Component::Pathname) = protocol_is_special_ ? "/" : "";
      }
      if (in(state_, {S::Protocol, S::Authority, S::Username, S::Password, S::Hostname, S::Port, S::Pathname}) &&
          next == S::Hash && !at(result_, Component::Search)) {
        at(result_, Component::Search) = "";
      }
    }
    state_ = next;
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  Texts result_;
  State state_ = State::Init;
  std::size_t index_ = 0;
  std::size_t component_start_ = 0;
  std::size_t increment_ = 1;
  int group_depth_ = 0;
  int bracket_depth_ = 0;
  bool protocol_is_special_ = false;
};

bool is_ipv6_pattern(std::string_view hostname) {
  if (hostname.size() < 2) return false;
  return hostname[0] == '[' || ((hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '[');
}

std::string component_value(const weburl::Url& url, Component c) {
  switch (c) {
    case Component::Protocol: return url.scheme();
    case Component::Username: return url.username();
    case Component::Password: return url.password();
    case Component::Hostname: return url.hostname();
    case Component::Port: return url.port();
    case Component::Pathname: return url.pathname();
    case Component::Search: return url.query().value_or(std::string());
    case Component::Hash: return url.fragment().value_or(std::string());
  }
  return std::string();
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view text) {
  const auto fail = [&](const std::string& reason) -> Result<UrlPattern> {
    return Error{"invalid URL pattern \"" + std::string(text) + "\": " + reason};
  };
  if (!is_utf8(text)) return fail("not UTF-8");

  auto tokens = Tokenizer(text, Policy::Lenient).run();
  if (!tokens.ok()) return fail(tokens.error().text);
  auto parsed = ConstructorStringParser(text, std::move(*tokens)).run();
  if (!parsed.ok()) return fail(parsed.error().text);
  Texts& texts = *parsed;

  // The widening: a bare origin covers every page of it.
  auto& pathname = at(texts, Component::Pathname);
  if (!pathname || *pathname == "/") pathname = "*";
  for (const Component c : {Component::Search, Component::Hash}) {
    auto& value = at(texts, c);
    if (!value || value->empty()) value = "*";
  }
  for (auto& value : texts) {
    if (!value) value = "*";
  }
  if (auto& search = *at(texts, Component::Search); !search.empty() && search[0] == '?') search.erase(0, 1);
  if (auto& hash = *at(texts, Component::Hash); !hash.empty() && hash[0] == '#') hash.erase(0, 1);
  const std::string protocol_text = *at(texts, Component::Protocol);
  if (auto& port = *at(texts, Component::Port); weburl::is_special_scheme(protocol_text)) {
    const auto default_port = weburl::default_port(protocol_text);
    if (default_port && port == std::to_string(*default_port)) port.clear();
  }

  UrlPattern pattern;
  const auto compile_into = [&](Component c, const Encoder& encode, std::string_view prefix) -> Result<void> {
    auto& slot = pattern.components_[static_cast<std::size_t>(c)];
    slot.text = *at(texts, c);
    auto parts = compile(slot.text, encode, prefix);
    if (!parts.ok()) return parts.error();
    slot.parts = std::move(*parts);
    return {};
  };

  const std::string& hostname = *at(texts, Component::Hostname);
  const Encoder protocol_encoder = canonical_protocol;
  const Encoder userinfo_encoder = canonical_userinfo;
  const Encoder hostname_encoder = is_ipv6_pattern(hostname) ? Encoder(canonical_ipv6_hostname)
                                                             : Encoder(canonical_hostname);
  const Encoder port_encoder = canonical_port_for(protocol_text);
  const Encoder search_encoder = canonical_search;
  const Encoder hash_encoder = canonical_hash;

  for (const auto& [component, encoder, prefix] :
       {std::tuple<Component, const Encoder*, std::string_view>{Component::Protocol, &protocol_encoder, ""},
        {Component::Username, &userinfo_encoder, ""},
        {Component::Password, &userinfo_encoder, ""},
        {Component::Hostname, &hostname_encoder, ""},
        {Component::Port, &port_encoder, ""}}) {
    if (auto done = compile_into(component, *encoder, prefix); !done.ok()) return fail(done.error().text);
  }
  const bool special = matches_special_scheme(pattern.components_[static_cast<std::size_t>(Component::Protocol)].parts);
  const Encoder pathname_encoder = special ? Encoder(canonical_pathname) : Encoder(canonical_opaque_pathname);
  if (auto done = compile_into(Component::Pathname, pathname_encoder, special ? "/" : ""); !done.ok()) {
    return fail(done.error().text);
  }
  if (auto done = compile_into(Component::Search, search_encoder, ""); !done.ok()) return fail(done.error().text);
  if (auto done = compile_into(Component::Hash, hash_encoder, ""); !done.ok()) return fail(done.error().text);
  return pattern;
}

bool UrlPattern::matches(std::string_view url) const {
  const auto parsed = weburl::parse(url);
  if (!parsed) return false;
  for (std::size_t i = 0; i < kComponents; ++i) {
    const auto value = component_value(*parsed, static_cast<Component>(i));
    if (!matches_parts(components_[i].parts, value)) return false;
  }
  return true;
}

}  // namespace weburl
