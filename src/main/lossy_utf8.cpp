#include "main/lossy_utf8.h"

namespace vexlo {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  std::size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char lead = at(i);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char second_lo = 0x80, second_hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) second_lo = 0xA0;
      if (lead == 0xED) second_hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) second_lo = 0x90;
      if (lead == 0xF4) second_hi = 0x8F;
    }
    // Consume the longest prefix that could still begin a well-formed sequence (the maximal
    // subpart); it becomes one U+FFFD when the sequence does not complete.
    std::size_t j = i + 1;
    bool complete = length != 0;
    for (std::size_t k = 1; complete && k < length; ++k, ++j) {
      const unsigned char lo = k == 1 ? second_lo : 0x80;
      const unsigned char hi = k == 1 ? second_hi : 0xBF;
      if (j >= bytes.size() || at(j) < lo || at(j) > hi) complete = false;
      if (!complete) break;
    }
    if (complete) {
      out.append(bytes.substr(i, length));
    } else {
      out.append("\xEF\xBF\xBD");
    }
    i = j;
  }
  return out;
}

}  // namespace vexlo
