#pragma once
// The main window's title: the Persian or the English product title, by the user's locale.
#include <string>
#include <string_view>

#include "main/locale_environment.h"

namespace vexlo {

// Any thread; pure. The title from the locale variables:
//  - the locale L is the first of LC_ALL, LC_MESSAGES, LANG that is valid UTF-8 and not blank
//    (Unicode White_Space trimmed); none, or L being "C", "POSIX" or "C.*", gives English;
//  - the language tag is the first non-blank item of LANGUAGE split at ":", else L;
//  - a Persian tag gives the Persian title, anything else the English one.
std::string product_title(const LocaleEnvironment& env);

// As above with the titles given, so that the rule for a blank English title can be tested:
// when `english` is blank after trimming, `persian` stands in for it.
std::string product_title(const LocaleEnvironment& env, std::string_view english, std::string_view persian);

}  // namespace vexlo
