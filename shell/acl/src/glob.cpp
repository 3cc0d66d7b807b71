#include "shell/acl/glob.h"

namespace shell::acl {

bool Glob::matches(std::string_view text) const {
  // Greedy scan that remembers the last star: on a mismatch the star swallows one more character.
  // Working on bytes is the same as working on characters: '*' is ASCII and UTF-8 never hides an
  // ASCII byte inside a multi-byte sequence.
  const std::string_view pattern = pattern_;
  std::size_t p = 0, t = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace shell::acl
