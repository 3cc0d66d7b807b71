/*
 * Breaks a pattern into tokens, each with the byte offset where it starts and the text it stands
 * for. run reads one code point at a time, add records a token and moves index_ forward, and error
 * decides by policy whether bad syntax becomes a token or ends the scan. The constructor splitter
 * uses the lenient policy and the component compiler the strict one. A successful list ends with
 * an End token, so it is never empty.
 */
#include "url_pattern_tokenizer.h"

#include "base/utf8.h"

namespace weburl::pattern {
namespace {

// The input is checked to be UTF-8 before tokenizing, so every step is one whole code point.
struct CodePoint {
  char32_t value;
  // Byte offset just past this code point in the same string, not its length.
  std::size_t next;
};

CodePoint code_point_at(std::string_view s, std::size_t i) {
  const base::Scalar scalar = base::next_scalar(s, i);
  return {scalar.value.value_or(U'\uFFFD'), i + scalar.length};
}

// Names are refused later anyway; outside ASCII every letter-like code point is taken as part of
// a name, which only decides where the (refused) name token ends.
bool is_valid_name_code_point(char32_t c, bool first) {
  if (c >= 0x80) return c != 0x2028 && c != 0x2029;
  if (is_ascii_alpha(c) || c == '$' || c == '_') return true;
  // A digit can't come first, so the colon in ":80" begins no name and is free to mark a port,
  // while ":a1" is a name.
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
        // A backslash at the very end has nothing to escape.
        if (cp.next >= input_.size()) {
          if (!error(cp.next, index_)) return failure();
          continue;
        }
        const CodePoint escaped = code_point_at(input_, cp.next);
        // The value is the escaped character alone, but the token's index is that of the
        // backslash, so text cut by index keeps the escape.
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
        // No name follows the colon. Under the lenient policy a token holding just ":" is added,
        // and scanning goes on right behind it.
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
    // Its index is the input size, which gives the last component its end offset.
    tokens_.push_back(Token{TokenType::End, input_.size(), std::string()});
    return std::move(tokens_);
  }

 private:
  void add(TokenType type, std::size_t next, std::size_t value_start, std::size_t value_end) {
    // index_ still marks the start of the token here, so it may only move afterwards.
    tokens_.push_back(Token{type, index_, std::string(input_.substr(value_start, value_end - value_start))});
    index_ = next;
  }

  // Lenient: the offending text becomes an invalid-char token. Strict: the pattern fails.
  bool error(std::size_t next, std::size_t value_start) {
    if (policy_ == Policy::Strict) {
      // Reports where the bad token begins: for an unclosed group that is its "(", not the end of
      // the input.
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
      // Passing start as the next position means that the lenient policy turns only the "(" into a
      // token and then scans the text after it afresh.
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
        // An inner parenthesis has to open with "(?", so "(a(?:b))" is accepted as one group and
        // "(a(b))" is an error.
        ++depth;
        if (cp.next >= input_.size() || code_point_at(input_, cp.next).value != '?') {
          return error(start, index_);
        }
      }
      position = cp.next;
    }
    // depth is tested first because position may still equal start, and the unsigned subtraction
    // would then wrap around. For "()" position is start + 1, so the length is 0 and the group is
    // an error.
    if (depth != 0 || position - start - 1 == 0) return error(start, index_);
    // position is already past the closing parenthesis, so position - 1 leaves that out of the
    // value.
    add(TokenType::Regexp, position, start, position - 1);
    return true;
  }

  std::string_view input_;
  Policy policy_;
  std::size_t index_ = 0;
  std::size_t failed_at_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

Result<std::vector<Token>> tokenize(std::string_view input, Policy policy) { return Tokenizer(input, policy).run(); }

}  // namespace weburl::pattern
