#pragma once
// Shared by the tests that check an address is matched whatever its letters' case.
#include <string>

namespace test_support {

// ASCII letters only: host names are compared without regard to ASCII case, and no other.
inline std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace test_support
