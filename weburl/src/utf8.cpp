/*
 * Turns arbitrary bytes into well-formed UTF-8, copying only when something is broken. A first
 * pass without output stops at the first error; only then does a second pass write the repaired
 * text into the caller's buffer.
 */
#include "weburl/utf8.h"

#include <cstdint>

namespace weburl {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Walks `bytes` with the Encoding Standard's UTF-8 decoder. With `out` null it
// only answers whether the input is well-formed.
bool decode(std::string_view bytes, std::string* out) {
  std::size_t needed = 0;
  std::size_t seen = 0;
  std::size_t start = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  bool well_formed = true;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (needed == 0) {
      if (b <= 0x7F) {
        if (out != nullptr) out->push_back(static_cast<char>(b));
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
      } else if (b >= 0xE0 && b <= 0xEF) {
        // Narrowed bounds apply to the second byte only, shutting out overlong forms, surrogates
        // and values above U+10FFFF. E0 80 80 fails at its second byte and yields three
        // replacements.
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
      } else {
        well_formed = false;
        if (out == nullptr) return false;
        out->append(kReplacement);
      }
      start = i;
      ++i;
      continue;
    }
    // Leaving i alone keeps a valid byte after a cut-off sequence: E2 41 gives one replacement,
    // then "A".
    if (b < lower || b > upper) {
      // The byte ends the broken sequence and is looked at again on its own.
      needed = 0;
      seen = 0;
      lower = 0x80;
      upper = 0xBF;
      well_formed = false;
      if (out == nullptr) return false;
      out->append(kReplacement);
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    ++seen;
    ++i;
    if (seen == needed) {
      if (out != nullptr) out->append(bytes.substr(start, i - start));
      needed = 0;
      seen = 0;
    }
  }
  // Input ended mid-sequence: E2 82 yields one replacement, not two.
  if (needed != 0) {
    well_formed = false;
    if (out != nullptr) out->append(kReplacement);
  }
  return well_formed;
}

}  // namespace

// The result views either bytes or scratch, so it lasts only while that storage is unchanged.
// bytes must not point into scratch, which is cleared before decoding.
std::string_view to_scalar_values(std::string_view bytes, std::string& scratch) {
  if (is_ascii(bytes) || decode(bytes, nullptr)) return bytes;
  scratch.clear();
  // Only a hint, as one bad byte grows to three.
  scratch.reserve(bytes.size() + 8);
  decode(bytes, &scratch);
  return scratch;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace weburl
