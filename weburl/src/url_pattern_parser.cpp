/*
 * Turns the tokens of one component into a list of parts, each a fixed text or a wildcard with its
 * prefix, suffix and modifier. run collects plain characters in pending_ and add builds the parts
 * for wildcards and braces. pending_ has to be flushed before another part is appended, or the
 * parts would end up in the wrong order. The first Error ends the run.
 */
#include "url_pattern_parser.h"

#include <algorithm>
#include <string>
#include <utility>

#include "url_pattern_tokenizer.h"

namespace weburl::pattern {
namespace {

// Called only with what consume_modifier returned, so after the two tests the one modifier left is
// "+".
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
        // Takes all text up to a wildcard or the end of the group. For "{s}?" that is "s", with no
        // wildcard and an empty suffix.
        std::string prefix = consume_text();
        const Token* inner_name = consume(TokenType::Name);
        const Token* inner = consume(TokenType::Regexp);
        if (inner_name == nullptr && inner == nullptr) inner = consume(TokenType::Asterisk);
        if (auto refused = refuse(inner_name, inner); !refused.ok()) return refused.error();
        std::string suffix = consume_text();
        // A nested "{" ends up here too, since groups can't contain groups.
        if (consume(TokenType::Close) == nullptr) return unexpected();
        const Token* modifier = consume_modifier();
        if (auto added = add(prefix, inner, suffix, modifier); !added.ok()) return added.error();
        continue;
      }
      // Only the End token may follow here. A stray "}" or a modifier with nothing to modify is an
      // error: "a+" reports "+" at offset 1.
      if (auto flushed = flush(); !flushed.ok()) return flushed.error();
      if (consume(TokenType::End) == nullptr) return unexpected();
    }
    return std::move(parts_);
  }

 private:
  // The returned pointers stay valid for the whole run because tokens_ is not changed after
  // construction.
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

  // Past this check the only wildcard left is the asterisk, the one kind that the matcher handles.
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

  // Encodes the whole run at once, since the encoded form can depend on neighbouring characters,
  // as with dot segments in a path. The result may be empty; the matcher steps over such a part.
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
    // A group with neither wildcard nor modifier is plain text, so "a{b}c" is gathered as "abc".
    // The suffix is empty here, because the prefix already took all the text.
    if (wildcard == nullptr && modifier == Part::Modifier::None) {
      pending_ += prefix;
      return {};
    }
    if (auto flushed = flush(); !flushed.ok()) return flushed;
    if (wildcard == nullptr) {
      // An empty group with a modifier, such as "{}?", adds no part.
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
  // Only a reference, so the caller's Encoder has to live until run returns. A temporary made in
  // the call to compile does.
  const Encoder& encode_;
  std::string_view prefix_code_point_;
  std::size_t index_ = 0;
  std::string pending_;
  std::vector<Part> parts_;
};

}  // namespace

// Empty text yields no parts, and an empty list matches only an empty component.
Result<std::vector<Part>> compile(std::string_view text, const Encoder& encode, std::string_view prefix_code_point) {
  auto tokens = tokenize(text, Policy::Strict);
  if (!tokens.ok()) return tokens.error();
  return PatternParser(std::move(*tokens), encode, prefix_code_point).run();
}

}  // namespace weburl::pattern
