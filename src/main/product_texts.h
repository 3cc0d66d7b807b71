#pragma once
// The texts this build shows as window titles. Kept together so that a rename of the product, or
// its translation, is one edit. All are UTF-8.
#include <string_view>

namespace vexlo {

inline constexpr std::string_view kEnglishProductTitle = "Dravik Workbench";

// "Workbench of the lab" in Persian: 18 characters, 36 bytes. The zero-width non-joiner (U+200C)
// after the third letter keeps the first word's letters from joining the second's, as Persian
// orthography wants; dropping it changes how the title reads.
inline constexpr std::string_view kPersianProductTitle =
    "\u0645\u06CC\u0632\u200C\u06A9\u0627\u0631 "
    "\u0622\u0632\u0645\u0627\u06CC\u0634\u06AF\u0627\u0647\u06CC";

// Title of an extra window that the page opens without one: "window", 5 letters, 10 bytes.
inline constexpr std::string_view kDefaultWindowTitle = "\u067E\u0646\u062C\u0631\u0647";

}  // namespace vexlo
