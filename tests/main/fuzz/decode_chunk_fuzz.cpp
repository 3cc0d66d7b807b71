// libFuzzer target of the chunk decoder: no input crashes it or reads out of bounds, and every
// input's padded base64, with skipped characters anywhere, decodes back to it.
#include <cstdio>
#include <cstdlib>

#include "base64_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string failure = commands_test::check_decoder_properties(data, size);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    std::abort();
  }
  return 0;
}
