#pragma once
#include <nlohmann/json.hpp>

namespace shell {
// Objects are maps sorted by key (byte order), which is what pages and peers expect of our output.
using Json = nlohmann::json;
}  // namespace shell
