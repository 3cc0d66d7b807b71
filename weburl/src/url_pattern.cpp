/*
 * Turns a pattern string into compiled parts for the eight URL components and tests URLs against
 * them. parse splits the text, fills in what the string leaves out, and compiles each component
 * with an encoder that writes fixed text the way the URL parser does. matches parses a URL and
 * compares it component by component, so a single mismatch decides. A failure in parse comes back
 * as an Error that quotes the whole pattern.
 */
#include "weburl/url_pattern.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "url_pattern_canonical.h"
#include "url_pattern_constructor.h"
#include "url_pattern_matcher.h"
#include "url_pattern_parser.h"
#include "url_pattern_tokenizer.h"
#include "weburl/url.h"

namespace weburl {
namespace {

using namespace pattern;

// Looks at raw pattern text, so the bracket may also follow an opening brace or a backslash: "[",
// "{[" and "\[" all count. The size check keeps hostname[1] in range.
bool is_ipv6_pattern(std::string_view hostname) {
  if (hostname.size() < 2) return false;
  return hostname[0] == '[' || ((hostname[0] == '{' || hostname[0] == '\\') && hostname[1] == '[');
}

std::string component_value(const weburl::Url& url, Component c) {
  switch (c) {
    case Component::Protocol: return url.scheme();
    case Component::Username: return url.username();
    case Component::Password: return url.password();
    case Component::Hostname: return url.hostname();
    case Component::Port: return url.port();
    case Component::Pathname: return url.pathname();
    // A URL with no query and one with an empty query both give an empty string, so a pattern
    // can't tell them apart. The fragment works the same way.
    case Component::Search: return url.query().value_or(std::string());
    case Component::Hash: return url.fragment().value_or(std::string());
  }
  return std::string();
}

}  // namespace

Result<UrlPattern> UrlPattern::parse(std::string_view text) {
  const auto fail = [&](const std::string& reason) -> Result<UrlPattern> {
    return Error{"invalid URL pattern \"" + std::string(text) + "\": " + reason};
  };
  if (!base::is_valid_utf8(text)) return fail("not UTF-8");

  auto parsed = split_constructor_string(text);
  if (!parsed.ok()) return fail(parsed.error().text);
  Texts& texts = *parsed;

  // The widening: a bare origin covers every page of it.
  auto& pathname = at(texts, Component::Pathname);
  if (!pathname || *pathname == "/") pathname = "*";
  for (const Component c : {Component::Search, Component::Hash}) {
    auto& value = at(texts, c);
    if (!value || value->empty()) value = "*";
  }
  // Whatever is still unset now matches anything, such as the username and password when the
  // pattern has no "@".
  for (auto& value : texts) {
    if (!value) value = "*";
  }
  if (auto& search = *at(texts, Component::Search); !search.empty() && search[0] == '?') search.erase(0, 1);
  if (auto& hash = *at(texts, Component::Hash); !hash.empty() && hash[0] == '#') hash.erase(0, 1);
  const std::string protocol_text = *at(texts, Component::Protocol);
  // Works on the literal pattern text, so "https" qualifies but "http{s}?" does not. With "https"
  // and port "443" the port becomes empty, because the URL parser leaves a default port out of the
  // URL.
  if (auto& port = *at(texts, Component::Port); weburl::is_special_scheme(protocol_text)) {
    const auto default_port = weburl::default_port(protocol_text);
    if (default_port && port == std::to_string(*default_port)) port.clear();
  }

  UrlPattern pattern;
  const auto compile_into = [&](Component c, const Encoder& encode, std::string_view prefix) -> Result<void> {
    auto& slot = pattern.components_[static_cast<std::size_t>(c)];
    // The stored text is the one after widening, not what the caller wrote.
    slot.text = *at(texts, c);
    auto parts = compile(slot.text, encode, prefix);
    if (!parts.ok()) return parts.error();
    slot.parts = std::move(*parts);
    return {};
  };

  const std::string& hostname = *at(texts, Component::Hostname);
  // The encoders are named locals because the table below holds pointers to them and compile takes
  // a reference.
  const Encoder protocol_encoder = canonical_protocol;
  const Encoder userinfo_encoder = canonical_userinfo;
  const Encoder hostname_encoder = is_ipv6_pattern(hostname) ? Encoder(canonical_ipv6_hostname)
                                                             : Encoder(canonical_hostname);
  const Encoder port_encoder = canonical_port_for(protocol_text);
  const Encoder search_encoder = canonical_search;
  const Encoder hash_encoder = canonical_hash;

  for (const auto& [component, encoder, prefix] :
       {std::tuple<Component, const Encoder*, std::string_view>{Component::Protocol, &protocol_encoder, ""},
        {Component::Username, &userinfo_encoder, ""},
        {Component::Password, &userinfo_encoder, ""},
        {Component::Hostname, &hostname_encoder, ""},
        {Component::Port, &port_encoder, ""}}) {
    if (auto done = compile_into(component, *encoder, prefix); !done.ok()) return fail(done.error().text);
  }
  // Needs the compiled protocol, so the pathname can't join the loop above. "*" and "http{s}?" can
  // match a special scheme, and a path wildcard then takes the "/" before it as its prefix. "data"
  // can't, so its path is treated as opaque text with no prefix character.
  const bool special = matches_special_scheme(pattern.components_[static_cast<std::size_t>(Component::Protocol)].parts);
  const Encoder pathname_encoder = special ? Encoder(canonical_pathname) : Encoder(canonical_opaque_pathname);
  if (auto done = compile_into(Component::Pathname, pathname_encoder, special ? "/" : ""); !done.ok()) {
    return fail(done.error().text);
  }
  if (auto done = compile_into(Component::Search, search_encoder, ""); !done.ok()) return fail(done.error().text);
  if (auto done = compile_into(Component::Hash, hash_encoder, ""); !done.ok()) return fail(done.error().text);
  return pattern;
}

// A URL that doesn't parse matches nothing, not even a pattern made only of wildcards. The loop
// index doubles as the Component value, so components_ has to stay in enum order.
bool UrlPattern::matches(std::string_view url) const {
  const auto parsed = weburl::parse(url);
  if (!parsed) return false;
  for (std::size_t i = 0; i < kComponents; ++i) {
    const auto value = component_value(*parsed, static_cast<Component>(i));
    if (!matches_parts(components_[i].parts, value)) return false;
  }
  return true;
}

}  // namespace weburl
