#pragma once
// Label patterns of the access-control tables.
#include <string>
#include <string_view>

namespace shell::acl {

// "*" stands for any run of characters, none included; every other character matches only
// itself, case-sensitively. There is no escape and no other wildcard, so a label table reads
// exactly as it is written.
// Thread-safety: a value; const members from any thread.
class Glob {
 public:
  explicit Glob(std::string pattern) : pattern_(std::move(pattern)) {}

  const std::string& pattern() const { return pattern_; }
  // Linear in practice and never worse than pattern length times text length.
  bool matches(std::string_view text) const;

 private:
  std::string pattern_;
};

}  // namespace shell::acl
