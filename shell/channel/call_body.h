#pragma once
// The JSON body of a page command, read into the shell's JSON values. Bodies reach the channel
// from any page that passes the access check, so one call's cost is bounded: its size, the
// number of values it holds and their nesting. Any thread; each thread keeps its own parser.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <vector>

#include "base/byte_buffer.h"
#include "shell/command_call.h"
#include "shell/json.h"
#include "shell/result.h"

namespace shell::detail {

// Far above any real call: an installer chunk of 64 MiB is about 86 MiB of base64 text.
inline constexpr std::size_t kMaxCallBody = std::size_t{128} << 20;
// Pages pass a handful of values per call; an event payload may carry a long list.
inline constexpr std::size_t kMaxCallValues = 200'000;
// Nesting deeper than this is refused: the JSON library writes values back recursively, so an
// argument nested a million levels deep would overflow the stack of whatever command echoes it
// (an event payload, for one). Pages never need more than a few levels.
inline constexpr int kMaxCallDepth = 256;
// Bytes the parser may read past the end of a body; a buffer holding a body keeps this much
// capacity beyond its size.
inline constexpr std::size_t kBodyPadding = 64;

// Reasons the page reads after "invalid args for command {}: ".
inline constexpr std::string_view kBodyTooLarge = "the body is larger than 128 MiB";
inline constexpr std::string_view kTooManyValues = "the JSON holds more than 200000 values";
inline constexpr std::string_view kNestsTooDeeply = "the JSON nests too deeply";
inline constexpr std::string_view kNotJson = "the body is not valid JSON";

// Reads a whole JSON text. `padded` holds it and has at least kBodyPadding bytes of capacity
// beyond its size. Objects keep the last of repeated keys; a number is an unsigned or signed
// 64-bit integer when it is whole and fits, else a double; a lone UTF-16 surrogate escape reads
// as U+FFFD, as web platforms convert it. The error is one of the reasons above.
//
// With `texts_in_body`, the object's own texts of at least kTextInBodyMin bytes that hold no
// escape are not copied into the result: they are listed there, as views into `padded`, and
// their keys are left out of the object.
Result<Json> parse_json_body(const base::ByteBuffer& padded, std::vector<Args::TextInBody>* texts_in_body = nullptr);

// Below this a text is cheaper to copy than to keep apart.
inline constexpr std::size_t kTextInBodyMin = 16 * 1024;

// A copy of `body` with the padding the parser needs.
base::ByteBuffer padded_body(std::span<const std::uint8_t> body);

// Hands the buffers that the parser of this thread grew for large bodies back to the system.
void release_parser_memory();

}  // namespace shell::detail
