#include "main/chunk_decoder.h"

#include <array>
#include <cstddef>

namespace vexlo {

namespace {

// Symbol values of the decoder: 0..63, or one of these.
constexpr std::uint8_t kSkip = 64;
constexpr std::uint8_t kEnd = 65;
constexpr std::uint8_t kBad = 66;

constexpr std::array<std::uint8_t, 256> make_decode_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& v : table) v = kBad;
  for (int i = 0; i < 26; ++i) {
    table[static_cast<std::size_t>('A' + i)] = static_cast<std::uint8_t>(i);
    table[static_cast<std::size_t>('a' + i)] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table[static_cast<std::size_t>('0' + i)] = static_cast<std::uint8_t>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  table['\t'] = kSkip;
  table['\n'] = kSkip;
  table['\r'] = kSkip;
  table[' '] = kSkip;
  table['='] = kEnd;
  return table;
}
constexpr std::array<std::uint8_t, 256> kDecodeTable = make_decode_table();

}  // namespace

bool decode_chunk_base64_into(std::string_view data, base::ByteBuffer& out) {
  out.resize(data.size() / 4 * 3 + 3);
  std::uint8_t* next = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  const unsigned char* const end = p + data.size();
  std::uint32_t accumulator = 0;
  unsigned bits = 0;
  while (p < end) {
    // Fast path: four symbols on a byte boundary make three bytes. The special values all have
    // bit 6 set, so one test tells whether all four are symbols.
    if (bits == 0 && end - p >= 4) {
      const std::uint32_t a = kDecodeTable[p[0]], b = kDecodeTable[p[1]], c = kDecodeTable[p[2]],
                          d = kDecodeTable[p[3]];
      if ((a | b | c | d) < 64) {
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        next[0] = static_cast<std::uint8_t>(v >> 16);
        next[1] = static_cast<std::uint8_t>(v >> 8);
        next[2] = static_cast<std::uint8_t>(v);
        next += 3;
        p += 4;
        continue;
      }
    }
    const std::uint8_t value = kDecodeTable[*p++];
    if (value < 64) {
      accumulator = (accumulator << 6) | value;
      bits += 6;
      if (bits >= 8) {
        bits -= 8;
        *next++ = static_cast<std::uint8_t>(accumulator >> bits);
        accumulator &= (1u << bits) - 1;
      }
    } else if (value == kSkip) {
      continue;
    } else if (value == kEnd) {
      break;
    } else {
      return false;
    }
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  return true;
}

std::optional<std::vector<std::uint8_t>> decode_chunk_base64(std::string_view data) {
  base::ByteBuffer decoded;
  if (!decode_chunk_base64_into(data, decoded)) return std::nullopt;
  return std::vector<std::uint8_t>(decoded.begin(), decoded.end());
}

}  // namespace vexlo
