#pragma once
// Whether a locale value (fa_IR.UTF-8) or a language tag (fa-IR) names Persian. Pure; any thread.
#include <string_view>

namespace signin {

// The part before the first "-", ".", "@" or "_", ASCII-lower-cased, is one of fa, fas, per, pes
// or prs. White_Space around the text is ignored; an empty text is not Persian.
bool is_persian_language_tag(std::string_view tag);

}  // namespace signin
