#pragma once
// The URL Pattern standard's tokenizer, for one component's pattern string or a whole
// constructor string. Internal to the URL-pattern matcher. Pure; any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "weburl/url_pattern.h"

namespace weburl::pattern {

enum class TokenType { Open, Close, Regexp, Name, Char, EscapedChar, OtherModifier, Asterisk, End, InvalidChar };

struct Token {
  TokenType type;
  std::size_t index;  // byte offset of the token's text in the input
  std::string value;
};

// Lenient turns a malformed piece into an InvalidChar token (the constructor string is split
// first and each component is tokenized again); Strict fails the whole pattern.
enum class Policy { Strict, Lenient };

bool is_ascii_alpha(char32_t c);
bool is_ascii_digit(char32_t c);

// `input` must be valid UTF-8; the last token is End.
Result<std::vector<Token>> tokenize(std::string_view input, Policy policy);

}  // namespace weburl::pattern
