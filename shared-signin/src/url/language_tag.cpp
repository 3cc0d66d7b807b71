#include "url/language_tag.h"

#include <array>
#include <string>

#include "base/white_space.h"

namespace signin {

bool is_persian_language_tag(std::string_view tag) {
  std::string_view s = base::trim_unicode_white_space(tag);
  if (s.empty()) return false;
  s = s.substr(0, s.find_first_of("-.@_"));
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 5> kPersian = {"fa", "fas", "per", "pes", "prs"};
  for (std::string_view p : kPersian) {
    if (lower == p) return true;
  }
  return false;
}

}  // namespace signin
