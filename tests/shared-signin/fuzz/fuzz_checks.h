#pragma once
// Properties that must hold for any input, shared by the libFuzzer targets and by the seed
// corpus run of the normal test suite. Each gives an empty text when the input passes, else a
// description of the broken property.
#include <string>
#include <string_view>

namespace signin_fuzz {

std::string check_stored_record_text(std::string_view text);
std::string check_normalize_next(std::string_view text);

}  // namespace signin_fuzz
