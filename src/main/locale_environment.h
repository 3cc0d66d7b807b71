#pragma once
// The locale variables that choose the window title and the page's boot language, read once so
// that the choices are pure functions of a value a test can build.
#include <optional>
#include <string>

namespace vexlo {

struct LocaleEnvironment {
  // Raw values; none when unset. Values that are not valid UTF-8 are kept as they are: each
  // consumer treats them as unset.
  std::optional<std::string> language;     // LANGUAGE
  std::optional<std::string> lc_all;       // LC_ALL
  std::optional<std::string> lc_messages;  // LC_MESSAGES
  std::optional<std::string> lang;         // LANG

  // Any thread, but the environment must not be changed concurrently (getenv).
  static LocaleEnvironment from_process();
};

}  // namespace vexlo
