// libFuzzer entry: any input (optionally "input<TAB>base") must not crash, and
// whatever parses must keep its href when parsed again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "roundtrip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<std::string> problem =
      weburl_test::check_roundtrip(std::string_view(reinterpret_cast<const char*>(data), size));
  if (problem) {
    std::fprintf(stderr, "round trip broken: %s\n", problem->c_str());
    std::abort();
  }
  return 0;
}
