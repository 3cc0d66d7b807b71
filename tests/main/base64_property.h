#pragma once
// The decoder's round-trip properties, shared by the fuzz target and the unit test that replays
// its seed corpus: for any bytes x, the standard padded base64 of x decodes to x, and so does
// that text with the four skipped characters sprinkled anywhere, without its padding, or with
// anything at all after an "=".
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/chunk_decoder.h"

namespace commands_test {

inline std::string base64_encode(const std::uint8_t* data, std::size_t size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size - i == 1) {
    const std::uint32_t v = std::uint32_t{data[i]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (size - i == 2) {
    const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// Answers an empty text when every property holds for `data`, else what failed.
inline std::string check_decoder_properties(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> x(data, data + size);
  // Whatever the bytes are, decoding them as a chunk must not crash or read out of bounds.
  (void)vexlo::decode_chunk_base64(std::string_view(reinterpret_cast<const char*>(data), size));

  const auto decodes_to_x = [&](const std::string& text) {
    const auto decoded = vexlo::decode_chunk_base64(text);
    std::string in_place = text;
    const auto decoded_size = vexlo::decode_chunk_base64_in_place(in_place);
    return decoded.has_value() && *decoded == x && decoded_size == x.size() &&
           std::equal(x.begin(), x.end(), reinterpret_cast<const std::uint8_t*>(in_place.data()));
  };
  const std::string encoded = base64_encode(data, size);
  if (!decodes_to_x(encoded)) return "padded base64 does not round-trip: " + encoded;

  std::string unpadded = encoded;
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  if (!decodes_to_x(unpadded)) return "unpadded base64 does not round-trip: " + unpadded;

  // The positions and kinds of the skipped characters come from the input itself, so that the
  // fuzzer explores them too.
  std::uint64_t state = 1469598103934665603ull;
  for (const std::uint8_t b : x) state = (state ^ b) * 1099511628211ull;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  static constexpr char kSkipped[] = {' ', '\t', '\n', '\r'};
  std::string sprinkled;
  for (std::size_t i = 0; i <= encoded.size(); ++i) {
    for (std::uint64_t n = next() % 4; n > 0 && next() % 2 == 0; --n) sprinkled += kSkipped[next() % 4];
    if (i < encoded.size()) sprinkled += encoded[i];
  }
  if (!decodes_to_x(sprinkled)) return "base64 with skipped characters does not round-trip";

  std::string tail = unpadded + "=";
  tail.append(reinterpret_cast<const char*>(data), size);
  if (!decodes_to_x(tail)) return "text after the first '=' is not ignored";
  return {};
}

}  // namespace commands_test
