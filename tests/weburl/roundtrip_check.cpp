/*
 * Splits an input into a URL and an optional base, parses them, and passes each parsed URL to
 * check_one, which compares it with a second parse of its own href. A problem comes back as text;
 * input that does not parse counts as no problem.
 */
#include "roundtrip_check.h"

#include "weburl/url.h"

namespace weburl_test {
namespace {

std::optional<std::string> check_one(const weburl::Url& url) {
  const std::string href = url.href();
  for (const char c : href) {
    if (static_cast<unsigned char>(c) >= 0x80) return "href is not ASCII: " + href;
  }
  // No base is given, so the href has to be complete by itself.
  const std::optional<weburl::Url> again = weburl::parse(href);
  if (!again) return "href does not parse again: " + href;
  struct Getter {
    const char* name;
    std::string (weburl::Url::*get)() const;
  };
  // A table of member pointers lets one loop compare all the getters and name the one that
  // differs.
  static constexpr Getter kGetters[] = {
      {"href", &weburl::Url::href},         {"protocol", &weburl::Url::protocol},
      {"username", &weburl::Url::username}, {"password", &weburl::Url::password},
      {"host", &weburl::Url::host},         {"hostname", &weburl::Url::hostname},
      {"port", &weburl::Url::port},         {"pathname", &weburl::Url::pathname},
      {"search", &weburl::Url::search},     {"hash", &weburl::Url::hash},
      {"origin", &weburl::Url::origin},
  };
  for (const Getter& g : kGetters) {
    const std::string first = (url.*g.get)();
    const std::string second = (*again.*g.get)();
    if (first != second) {
      return std::string(g.name) + " changes when " + href + " is parsed again: \"" + first + "\" then \"" +
             second + "\"";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_roundtrip(std::string_view data) {
  const std::size_t tab = data.find('\t');
  if (tab == std::string_view::npos) {
    const std::optional<weburl::Url> url = weburl::parse(data);
    return url ? check_one(*url) : std::nullopt;
  }
  const std::optional<weburl::Url> base = weburl::parse(data.substr(tab + 1));
  if (!base) return std::nullopt;
  // The base is checked first, so a fault of its own is reported as such and not blamed on the
  // joined URL.
  if (auto problem = check_one(*base)) return "base: " + *problem;
  const std::optional<weburl::Url> url = weburl::parse(data.substr(0, tab), &*base);
  return url ? check_one(*url) : std::nullopt;
}

}  // namespace weburl_test
