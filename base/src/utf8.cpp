/*
 * Decodes, checks and repairs UTF-8 from one classification of lead bytes. lead_of gives the
 * sequence length and the allowed range of the second byte, and maximal_subpart counts how many
 * bytes fit. A sequence is well-formed when that count equals the length; next_scalar and
 * lossy_utf8 both rest on this test but step over broken bytes differently.
 */
#include "base/utf8.h"

namespace base {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Lead {
  std::size_t length;  // 0: cannot begin a well-formed sequence
  unsigned char second_lo;
  unsigned char second_hi;
  char32_t bits;
};

// The first continuation byte's range does the work of the overlong, surrogate and U+10FFFF
// checks (Unicode's table of well-formed byte sequences).
Lead lead_of(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF, static_cast<char32_t>(b & 0x1F)};
  if (b >= 0xE0 && b <= 0xEF) {
    return {3, b == 0xE0 ? static_cast<unsigned char>(0xA0) : static_cast<unsigned char>(0x80),
            b == 0xED ? static_cast<unsigned char>(0x9F) : static_cast<unsigned char>(0xBF),
            static_cast<char32_t>(b & 0x0F)};
  }
  if (b >= 0xF0 && b <= 0xF4) {
    return {4, b == 0xF0 ? static_cast<unsigned char>(0x90) : static_cast<unsigned char>(0x80),
            b == 0xF4 ? static_cast<unsigned char>(0x8F) : static_cast<unsigned char>(0xBF),
            static_cast<char32_t>(b & 0x07)};
  }
  // Continuation bytes, C0 and C1 (overlong forms only) and F5 to FF (beyond U+10FFFF) end here.
  // ASCII would too, so callers deal with bytes below 0x80 first.
  return {0, 0, 0, 0};
}

// How many bytes from `at` belong to the longest prefix of a well-formed sequence (the maximal
// subpart): the whole sequence when it is complete.
std::size_t maximal_subpart(std::string_view text, std::size_t at, const Lead& lead) {
  std::size_t k = 1;
  // The size check stops a sequence cut off by the end of the text: F0 9F 98 at the end gives 3 of
  // the 4 bytes, so callers see it as broken.
  for (; k < lead.length && at + k < text.size(); ++k) {
    const auto b = static_cast<unsigned char>(text[at + k]);
    const unsigned char lo = k == 1 ? lead.second_lo : 0x80;
    const unsigned char hi = k == 1 ? lead.second_hi : 0xBF;
    if (b < lo || b > hi) break;
  }
  return k;
}

}  // namespace

void append_utf8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

Scalar next_scalar(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) return {1, b};
  const Lead lead = lead_of(b);
  if (lead.length == 0 || maximal_subpart(text, at, lead) != lead.length) return {1, std::nullopt};
  char32_t value = lead.bits;
  for (std::size_t k = 1; k < lead.length; ++k) {
    // E2 82 AC starts with bits 2, goes to 0x82 and ends as 0x20AC.
    value = (value << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  }
  return {lead.length, value};
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Scalar s = next_scalar(text, i);
    if (!s.value) return false;
    i += s.length;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  // Only a starting size: one bad byte grows to three.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const Lead lead = lead_of(b);
    const std::size_t taken = lead.length == 0 ? 1 : maximal_subpart(bytes, i, lead);
    // A length of 0 never equals the 1 byte taken, so a byte that cannot lead is replaced as well.
    // ED A0 80 stops at A0, above the limit of 9F, and yields three replacements, one for each
    // byte.
    if (taken == lead.length) {
      out.append(bytes.substr(i, taken));
    } else {
      out.append(kReplacement);
    }
    i += taken;
  }
  return out;
}

// The view is good only as long as whichever string it points into; scratch keeps its old content
// when the text needs no repair.
std::string_view lossy_utf8(std::string_view bytes, std::string& scratch) {
  if (is_ascii(bytes) || is_valid_utf8(bytes)) return bytes;
  scratch = lossy_utf8(bytes);
  return scratch;
}

std::string cut_to_scalars(std::string_view text, std::size_t max) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < max; ++count) i += next_scalar(text, i).length;
  return std::string(text.substr(0, i));
}

}  // namespace base
