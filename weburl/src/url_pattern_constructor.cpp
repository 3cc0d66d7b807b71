/*
 * Cuts a constructor string into the raw texts of its components with a state machine over its
 * tokens. run hands the tokens outside groups to step, which watches for the delimiters of the
 * current state and calls change to store the finished text and move on. Where only a later
 * delimiter shows what the earlier tokens were, the machine goes back to component_start_ and
 * reads them again in the right state. The texts keep their escapes and braces, because they are
 * compiled later.
 */
#include "url_pattern_constructor.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "url_pattern_matcher.h"
#include "url_pattern_parser.h"
#include "url_pattern_tokenizer.h"

namespace weburl::pattern {
namespace {

enum class State { Init, Protocol, Authority, Username, Password, Hostname, Port, Pathname, Search, Hash, Done };

// Init, Authority and Done have no text of their own, so change stores nothing when it leaves
// them.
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

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  Result<Texts> run() {
    while (index_ < tokens_.size()) {
      // Rewinding and changing state set this to 0, because they have already placed index_ and
      // one more step would skip a token.
      increment_ = 1;
      if (tokens_[index_].type == TokenType::End) {
        if (state_ == State::Init) {
          // No protocol: a relative pattern, which only means something against a base URL.
          return Error{"a pattern needs a protocol (no base URL to resolve against)"};
        }
        // No "@", slash, query or hash turned up, so everything in the authority is the hostname
        // and perhaps a port. It is read again to find that port.
        if (state_ == State::Authority) {
          rewind_and_set(State::Hostname);
          index_ += increment_;
          continue;
        }
        // Stores the last component; those after it stay unset, and parse fills them in.
        change(State::Done, 0);
        break;
      }
      // Delimiters inside braces don't split the string, so tokens are skipped until the depth is
      // back to 0. The closing brace then goes on to step, where it matches no delimiter.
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
    // A hostname without a port means the default port: empty text matches only an empty port,
    // whereas an unset one would become "*" in parse.
    if (at(result_, Component::Hostname) && !at(result_, Component::Port)) at(result_, Component::Port) = "";
    return std::move(result_);
  }

 private:
  Result<void> step() {
    switch (state_) {
      case State::Init:
        // The first ":" outside a group proves that there is a protocol, so reading starts over to
        // collect it.
        if (is_char(index_, ":")) rewind_and_set(State::Protocol);
        break;
      case State::Protocol:
        if (is_char(index_, ":")) {
          // Compiled only to learn whether the protocol can match a special scheme. The parts are
          // dropped, and parse compiles the text again.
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
        // An "@" shows that the text so far was userinfo. If a slash, query or hash comes first,
        // it was a hostname, and a later "@" is plain text.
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
        // Colons in brackets belong to an IPv6 address. In "[\:\:1]:8080" only the last colon is
        // met at depth 0, and it starts the port.
        if (is_char(index_, "[")) {
          ++bracket_depth_;
        } else if (is_char(index_, "]")) {
          --bracket_depth_;
        } else if (is_char(index_, ":") && bracket_depth_ == 0) {
          change(State::Port, 1);
        } else if (is_char(index_, "/")) {
          // Skipping 0 keeps the slash as the first character of the pathname. The other
          // delimiters are skipped and belong to no component.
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

  // Lookahead past the end yields the End token, whose empty value equals no delimiter. The
  // tokenizer always adds that token, so back() is valid.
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
    // An unescaped "?" arrives as a modifier token, so the token before it decides: "/a?x" starts
    // a query, "/a*?x" does not.
    if (token(index_).value != "?") return false;
    if (index_ == 0) return true;
    const TokenType previous = token(index_ - 1).type;
    return previous != TokenType::Name && previous != TokenType::Regexp && previous != TokenType::Close &&
           previous != TokenType::Asterisk;
  }

  // Cut from the input by byte offset instead of joined from token values, which have lost their
  // backslashes: "\:" would turn into a bare ":". The current token is left out.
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
    // index_ moves first, so the next component starts behind the skipped delimiter.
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

}  // namespace

Result<Texts> split_constructor_string(std::string_view input) {
  auto tokens = tokenize(input, Policy::Lenient);
  if (!tokens.ok()) return tokens.error();
  return ConstructorStringParser(input, std::move(*tokens)).run();
}

}  // namespace weburl::pattern
