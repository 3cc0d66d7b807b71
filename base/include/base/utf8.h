#pragma once
// UTF-8 as every layer reads it: strict validation (no overlong forms, no surrogates, nothing
// above U+10FFFF), one scalar at a time, repair, and a cut by scalar count. Pure functions; any
// thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// One step through UTF-8 text: the bytes taken and the scalar value they encode. A byte that
// does not begin a well-formed sequence is a step of one byte with no value.
struct Scalar {
  std::size_t length;
  std::optional<char32_t> value;
};
// `at` must be inside `text`.
Scalar next_scalar(std::string_view text, std::size_t at);

// Appends the UTF-8 form of `scalar`, which must be a scalar value (not a surrogate, at most
// U+10FFFF).
void append_utf8(std::string& out, char32_t scalar);

bool is_valid_utf8(std::string_view text);
bool is_ascii(std::string_view text);

// `bytes` with every ill-formed subsequence replaced the way the Encoding Standard's decoder
// (and so a browser) replaces it: one U+FFFD per maximal subpart, so "\xE2\x82A" is U+FFFD "A"
// and each byte of an encoded surrogate is one U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The same without a copy for text that is already well-formed: returns `bytes` itself, or
// fills `scratch` with the repaired text and returns a view of it.
std::string_view lossy_utf8(std::string_view bytes, std::string& scratch);

// The first `max` scalar values of `text`. Unlike lossy_utf8, an ill-formed byte counts as one
// scalar on its own and is kept as it is: the cut never changes the bytes it keeps.
std::string cut_to_scalars(std::string_view text, std::size_t max);

}  // namespace base
