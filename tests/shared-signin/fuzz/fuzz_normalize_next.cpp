// libFuzzer target: the next-path reduction and its encoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_checks.h"

// The input has no terminating NUL and may contain zero bytes, so the view takes its length from
// size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto problem = signin_fuzz::check_normalize_next(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    // Aborting makes libFuzzer report the input as a crash.
    std::abort();
  }
  return 0;
}
