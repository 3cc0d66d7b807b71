/*
 * Converts between IPv6 text and eight 16-bit pieces. Parsing fills pieces from the left,
 * remembers where "::" stood, and at the end moves the pieces after it to the right edge.
 * Serialising does the reverse, shortening the longest run of zeros. Neither direction handles the
 * square brackets that surround an address in a URL.
 */
#include "weburl/ipv6.h"

#include <utility>

#include "base/ascii.h"

namespace weburl {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const std::size_t n = input.size();
  auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };
  auto eof = [&] { return p >= n; };

  if (at(p) == ':' && !eof()) {
    if (at(p + 1) != ':' || p + 1 >= n) return std::nullopt;
    p += 2;
    // The index moves past one piece that stays zero, so "::" stands for at least one zero piece.
    // A lone leading colon has already been refused.
    ++piece_index;
    compress = piece_index;
  }
  while (!eof()) {
    if (piece_index == 8) return std::nullopt;
    if (input[p] == ':') {
      if (compress) return std::nullopt;
      ++p;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !eof() && base::hex_value(input[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(base::hex_value(input[p]));
      ++p;
      ++length;
    }
    if (!eof() && input[p] == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex were really the first decimal number, so step back and read
      // them again.
      p -= length;
      // A dotted IPv4 tail fills two pieces, so it can start no later than piece 6.
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!eof()) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (eof() || !is_digit(input[p])) return std::nullopt;
        while (!eof() && is_digit(input[p])) {
          const auto number = static_cast<unsigned>(input[p] - '0');
          if (!ipv4_piece) ipv4_piece = number;
          else if (*ipv4_piece == 0) return std::nullopt;
          else ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share a piece: "1.2" gives 1 * 0x100 + 2 = 0x0102. The index moves
        // on after the second and fourth.
        address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (!eof() && input[p] == ':') {
      ++p;
      // A single colon must be followed by something, so "1:" fails; in "1::" the second colon
      // follows.
      if (eof()) return std::nullopt;
    } else if (!eof()) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    // Counts the pieces read after "::". For "::1" the 1 sits in piece 1 with compress 1, so one
    // swap takes it to piece 7 and brings a zero back.
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a single zero piece written out, and the strict comparison below keeps
  // the first of two equal runs.
  std::size_t best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_length = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress && *compress == i) {
      // After an earlier piece one colon is already in the output, so one more completes the "::".
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    const unsigned piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const unsigned digit = (piece >> shift) & 0xF;
      if (digit != 0 || started || shift == 0) {
        out.push_back(kHex[digit]);
        started = true;
      }
    }
    if (i != 7) out.push_back(':');
  }
  return out;
}

}  // namespace weburl
