#include "main/chunk_decoder.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)

// 32 symbols to 24 bytes at a time with AVX2, the classic nibble-table method: two table lookups
// classify every byte, a third maps each symbol to its value, two multiply-adds pack the bits.
// Decodes whole blocks from `*p` while every byte of a block is a symbol, and stops before the
// first block that holds anything else (left to the byte-wise loop). Writes 32 bytes per block
// of which 24 are kept, so the output needs 8 bytes of room beyond the decoded size.
__attribute__((target("avx2"))) void decode_blocks_avx2(const unsigned char*& p, const unsigned char* end,
                                                         std::uint8_t*& next) {
  const __m256i lut_lo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                          0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                          0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
  const __m256i lut_hi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                          0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
  const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                            -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i mask_2f = _mm256_set1_epi8(0x2F);
  const __m256i pair_weights = _mm256_set1_epi32(0x01400140);
  const __m256i quad_weights = _mm256_set1_epi32(0x00011000);
  const __m256i gather = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4,
                                          10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  while (end - p >= 32) {
    __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(text, 4), mask_2f);
    const __m256i lo_nibbles = _mm256_and_si256(text, mask_2f);
    const __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
    const __m256i lo = _mm256_shuffle_epi8(lut_lo, lo_nibbles);
    if (!_mm256_testz_si256(lo, hi)) return;
    const __m256i is_slash = _mm256_cmpeq_epi8(text, mask_2f);
    const __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(is_slash, hi_nibbles));
    text = _mm256_add_epi8(text, roll);
    const __m256i pairs = _mm256_maddubs_epi16(text, pair_weights);
    __m256i bytes = _mm256_madd_epi16(pairs, quad_weights);
    bytes = _mm256_shuffle_epi8(bytes, gather);
    bytes = _mm256_permutevar8x32_epi32(bytes, lanes);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(next), bytes);
    p += 32;
    next += 24;
  }
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

#endif

// Decodes [p, end) to `next` onwards; the end of the output, or null for a bad chunk. The output
// may start where the text does: every store lands on bytes already read (a block's 32-byte
// store at or before the 32 bytes it was decoded from, a group's 3 bytes before its 4 symbols).
// A separate output needs 8 bytes of room beyond the decoded size for the block store.
std::uint8_t* decode_to(const unsigned char* p, const unsigned char* const end, std::uint8_t* next) {
  std::uint32_t accumulator = 0;
  unsigned bits = 0;
#if defined(__x86_64__)
  const bool blocks = has_avx2();
#endif
  while (p < end) {
#if defined(__x86_64__)
    if (blocks && bits == 0 && end - p >= 32) {
      const unsigned char* const from = p;
      decode_blocks_avx2(p, end, next);
      if (p != from) continue;
    }
#endif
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
      return nullptr;
    }
  }
  return next;
}

}  // namespace

bool decode_chunk_base64_into(std::string_view data, base::ByteBuffer& out) {
  // Room for the widest store of the block decoder past the last whole group.
  out.resize(data.size() / 4 * 3 + 8);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  std::uint8_t* const next = decode_to(p, p + data.size(), out.data());
  if (next == nullptr) return false;
  out.resize(static_cast<std::size_t>(next - out.data()));
  return true;
}

std::optional<std::size_t> decode_chunk_base64_in_place(std::span<char> text) {
  auto* const start = reinterpret_cast<unsigned char*>(text.data());
  std::uint8_t* const next = decode_to(start, start + text.size(), start);
  if (next == nullptr) return std::nullopt;
  return static_cast<std::size_t>(next - start);
}

std::optional<std::vector<std::uint8_t>> decode_chunk_base64(std::string_view data) {
  base::ByteBuffer decoded;
  if (!decode_chunk_base64_into(data, decoded)) return std::nullopt;
  return std::vector<std::uint8_t>(decoded.begin(), decoded.end());
}

}  // namespace vexlo
