#pragma once
// The page's boot language: a two-byte language code from the locale, handed to the panel page
// before its own scripts run, so that its first paint is already in the user's language.
#include <string>

#include "main/locale_environment.h"

namespace vexlo {

// Any thread; pure. For LC_ALL, then LC_MESSAGES, then LANG (unset or not valid UTF-8: skipped):
// the part before the first "_", ".", "-" or "@", lower-cased with full Unicode case mapping,
// taken when exactly 2 bytes long. Values are not trimmed and LANGUAGE plays no part. Empty when
// no variable qualifies.
std::string boot_language(const LocaleEnvironment& env);

}  // namespace vexlo
