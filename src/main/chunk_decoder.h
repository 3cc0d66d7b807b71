#pragma once
// The decoder of the installer chunks the page sends. It has no other dependency so that the fuzz
// target can compile it alone.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/byte_buffer.h"

namespace vexlo {

// Any thread. The lenient decoder of the page's chunks: the standard base64 alphabet; tab, line
// feed, carriage return and space skipped anywhere; the first '=' ends the data whatever follows;
// any other byte makes the chunk bad (none); bits short of a whole byte at the end are dropped.
std::optional<std::vector<std::uint8_t>> decode_chunk_base64(std::string_view data);
// The same into `out`, which is resized (its old bytes neither kept nor zeroed) and may be kept
// for the next chunk; false for a bad chunk.
bool decode_chunk_base64_into(std::string_view data, base::ByteBuffer& out);
// The same where the text stands: its first bytes become the decoded ones (never more than the
// text), their count answered; none for a bad chunk, which leaves the text overwritten in part.
std::optional<std::size_t> decode_chunk_base64_in_place(std::span<char> text);

}  // namespace vexlo
