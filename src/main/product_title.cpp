#include "main/product_title.h"

#include <optional>

#include "base/utf8.h"
#include "base/white_space.h"
#include "main/product_texts.h"
#include "url/language_tag.h"

namespace vexlo {
namespace {

// Unset, not valid UTF-8 or blank all count as "no value"; otherwise the trimmed value.
std::optional<std::string_view> usable(const std::optional<std::string>& value) {
  if (!value || !base::is_valid_utf8(*value)) return std::nullopt;
  const std::string_view trimmed = base::trim_unicode_white_space(*value);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::optional<std::string_view> first_language_item(std::string_view language) {
  while (true) {
    const std::size_t colon = language.find(':');
    const std::string_view item = base::trim_unicode_white_space(language.substr(0, colon));
    if (!item.empty()) return item;
    if (colon == std::string_view::npos) return std::nullopt;
    language.remove_prefix(colon + 1);
  }
}

bool is_persian(const LocaleEnvironment& env) {
  std::optional<std::string_view> locale = usable(env.lc_all);
  if (!locale) locale = usable(env.lc_messages);
  if (!locale) locale = usable(env.lang);
  if (!locale) return false;  // LANGUAGE alone never picks Persian
  if (*locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) return false;

  std::string_view tag = *locale;
  if (const auto language = usable(env.language)) {
    if (const auto item = first_language_item(*language)) tag = *item;
  }
  return signin::is_persian_language_tag(tag);
}

}  // namespace

std::string product_title(const LocaleEnvironment& env, std::string_view english, std::string_view persian) {
  if (is_persian(env) || base::is_blank(english)) return std::string(persian);
  return std::string(english);
}

std::string product_title(const LocaleEnvironment& env) {
  return product_title(env, kEnglishProductTitle, kPersianProductTitle);
}

}  // namespace vexlo
