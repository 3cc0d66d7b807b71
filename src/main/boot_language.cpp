#include "main/boot_language.h"

#include <initializer_list>
#include <optional>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/utf8.h"

namespace vexlo {
namespace {

std::string to_lower_full(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

std::optional<std::string> candidate(const std::optional<std::string>& value) {
  if (!value || !base::is_valid_utf8(*value)) return std::nullopt;
  const std::string_view text = *value;
  std::string lower = to_lower_full(text.substr(0, text.find_first_of("_.-@")));
  if (lower.size() != 2) return std::nullopt;
  return lower;
}

}  // namespace

std::string boot_language(const LocaleEnvironment& env) {
  for (const auto* value : {&env.lc_all, &env.lc_messages, &env.lang}) {
    if (auto language = candidate(*value)) return *std::move(language);
  }
  return {};
}

}  // namespace vexlo
