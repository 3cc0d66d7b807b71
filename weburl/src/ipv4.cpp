/*
 * Reads and writes IPv4 addresses in the loose forms that URL hosts allow: one to four
 * dot-separated numbers, each in decimal, octal or hex. One function decides from the last label
 * alone whether a host counts as numeric; a separate one does the full parse and can still fail on
 * such a host. Both use the same number reader, whose values saturate, so range checks are left to
 * the full parse.
 */
#include "weburl/ipv4.h"

#include <vector>

namespace weburl {
namespace {

// Values only need to be compared against 2^32, so they saturate here rather
// than overflow on a long run of digits.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

int digit_value(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  else if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < radix ? value : -1;
}

// The prefix picks the radix: "0x1F" gives 31, "017" gives 15 and "08" fails. A bare "0x" leaves
// no digits and yields 0; only a part that starts out empty is refused for being empty.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    const int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Capping after each digit keeps the next step within 2^40 * 16 + 15, well inside 64 bits.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

// Empty pieces are kept, so the result has at least one element, which parse_ipv4 relies on when
// it calls back().
std::vector<std::string_view> split_on_dots(std::string_view input) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = input.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(input.substr(start));
      return parts;
    }
    parts.push_back(input.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  std::string_view rest = domain;
  if (!rest.empty() && rest.back() == '.') {
    // One trailing empty label is ignored, unless it is the only label.
    if (rest.size() == 1) return false;
    rest.remove_suffix(1);
  }
  const std::size_t dot = rest.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? rest : rest.substr(dot + 1);
  // Digits alone are enough, even where the number is invalid: "09" fails as octal but still
  // returns true here.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_on_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  numbers.reserve(parts.size());
  for (const std::string_view part : parts) {
    const std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last number fills whatever bytes the earlier ones leave. With two parts the limit is 2^24,
  // so "1.2" becomes 1.0.0.2.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

std::string serialize_ipv4(std::uint32_t address) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

}  // namespace weburl
