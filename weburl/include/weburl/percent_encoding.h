#pragma once

#include <string>
#include <string_view>

namespace weburl {

// The URL Standard's percent-encode sets. Each set contains the one before it
// in this list, except that the special-query set only adds to the query set
// and the fragment set only adds to the C0 control set. Every byte >= 0x80
// belongs to every set, which is what makes encoding UTF-8 byte by byte the
// same as UTF-8 percent-encoding each code point.
enum class EncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

// Thread-safety: pure functions, any thread.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `text` to `out`, writing bytes of `set` as "%XX" (upper-case hex).
void percent_encode_append(std::string& out, std::string_view text, EncodeSet set);

// Percent-decodes bytes: "%" followed by two hex digits becomes that byte,
// anything else is kept as it is.
std::string percent_decode(std::string_view text);

}  // namespace weburl
