#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"

namespace shell {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A version number: digits only, no leading zero (except "0" itself), within 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]. Pre-release identifiers that are all digits
// take no leading zero; build identifiers may.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    bool all_digits = true;
    for (char c : part) {
      if (!is_ident_char(c)) return false;
      all_digits = all_digits && is_digit(c);
    }
    if (numeric_without_leading_zero && all_digits && part.size() > 1 && part[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer out;
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    const std::string_view build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    out.build = std::string(build);
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    const std::string_view pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    out.pre = std::string(pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* fields[] = {&out.major, &out.minor, &out.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    const auto number = parse_number(last ? text : text.substr(0, dot));
    if (!number) return std::nullopt;
    *fields[i] = *number;
    if (!last) text = text.substr(dot + 1);
  }
  return out;
}

std::string SemVer::to_string() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

}  // namespace shell
