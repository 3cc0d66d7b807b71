#include "url_pattern_matcher.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace weburl::pattern {
namespace {

using Part = UrlPattern::Part;

// What the standard's generated regular expressions accept, without a regex engine. With ".*" as
// the only wildcard every part reduces to: a fixed text repeated within bounds, or an optional or
// required "prefix .* suffix" (one or more repetitions of that block match exactly what one does).
// The standard's ".*" stops at line terminators, which never occur in a parsed URL's components.
// Failed (part, offset) pairs are remembered, so the worst case stays polynomial.
class Matcher {
 public:
  Matcher(const std::vector<Part>& parts, std::string_view text)
      : parts_(parts), text_(text), failed_((parts.size() + 1) * (text.size() + 1), false) {}

  bool run() { return match(0, 0); }

 private:
  bool match(std::size_t part, std::size_t at) {
    if (part == parts_.size()) return at == text_.size();
    const std::size_t slot = part * (text_.size() + 1) + at;
    if (failed_[slot]) return false;
    const bool ok = parts_[part].kind == Part::Kind::Fixed ? fixed(part, at) : wildcard(part, at);
    if (!ok) failed_[slot] = true;
    return ok;
  }

  bool fixed(std::size_t part, std::size_t at) {
    const Part& p = parts_[part];
    const bool at_least_once = p.modifier == Part::Modifier::None || p.modifier == Part::Modifier::OneOrMore;
    const bool at_most_once = p.modifier == Part::Modifier::None || p.modifier == Part::Modifier::Optional;
    if (p.value.empty()) return match(part + 1, at);
    std::size_t count = 0;
    for (;;) {
      if ((count > 0 || !at_least_once) && match(part + 1, at)) return true;
      if ((at_most_once && count == 1) || text_.substr(at, p.value.size()) != p.value) return false;
      at += p.value.size();
      ++count;
    }
  }

  bool wildcard(std::size_t part, std::size_t at) {
    const Part& p = parts_[part];
    const bool optional = p.modifier == Part::Modifier::Optional || p.modifier == Part::Modifier::ZeroOrMore;
    if (optional && match(part + 1, at)) return true;
    if (text_.substr(at, p.prefix.size()) != p.prefix) return false;
    for (std::size_t end = at + p.prefix.size(); end + p.suffix.size() <= text_.size(); ++end) {
      if (text_.substr(end, p.suffix.size()) == p.suffix && match(part + 1, end + p.suffix.size())) return true;
    }
    return false;
  }

  const std::vector<Part>& parts_;
  std::string_view text_;
  std::vector<bool> failed_;
};

constexpr std::string_view kSpecialSchemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

}  // namespace

bool matches_parts(const std::vector<Part>& parts, std::string_view text) { return Matcher(parts, text).run(); }

bool matches_special_scheme(const std::vector<Part>& protocol) {
  return std::any_of(std::begin(kSpecialSchemes), std::end(kSpecialSchemes),
                     [&](std::string_view scheme) { return matches_parts(protocol, scheme); });
}

}  // namespace weburl::pattern
