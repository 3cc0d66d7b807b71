#pragma once
#include <string_view>

namespace scripts {
// The one script the program injects into the top frame of every page of its windows: the
// desktop bridge followed by the scope guard. Any thread.
std::string_view injected_script();
}  // namespace scripts
