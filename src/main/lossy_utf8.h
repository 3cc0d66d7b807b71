#pragma once
// Texts from bytes that need not be UTF-8 (paths, messages of other programs), for error texts
// the page receives.
#include <string>
#include <string_view>

namespace vexlo {

// Any thread. `bytes` as text, every ill-formed UTF-8 subsequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace vexlo
