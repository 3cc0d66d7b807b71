#include <brotli/decode.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.h"

namespace shell {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> input) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  std::size_t available_in = input.size();
  const std::uint8_t* next_in = input.data();
  std::uint8_t chunk[16384];
  while (true) {
    std::size_t available_out = sizeof chunk;
    std::uint8_t* next_out = chunk;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.insert(out.end(), chunk, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what was stored.
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> Assets::get(std::string_view path) const {
  const auto it = table_.find(std::string(path));
  if (it == table_.end()) return std::nullopt;
  return decompress(it->second);
}

}  // namespace shell
