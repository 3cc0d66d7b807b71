#pragma once

#include <string>
#include <string_view>

namespace weburl {

// Addresses reach us as bytes. The parser works on Unicode scalar values, so
// bytes that are not well-formed UTF-8 are replaced the way a browser's UTF-8
// decoder replaces them (the Encoding Standard's decoder: one U+FFFD per
// maximal ill-formed subpart). Surrogates encoded in UTF-8 are ill-formed.
//
// Returns the input itself when it is already well-formed; otherwise fills
// `scratch` with the repaired text and returns a view of it.
// Thread-safety: pure function, any thread.
std::string_view to_scalar_values(std::string_view bytes, std::string& scratch);

bool is_ascii(std::string_view text);

}  // namespace weburl
