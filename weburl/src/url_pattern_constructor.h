#pragma once
// A constructor string ("https://*.example.test/app/*") split into the texts of its components
// (the standard's "parse a constructor string"). Internal to the URL-pattern matcher. Pure; any
// thread.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "weburl/url_pattern.h"

namespace weburl::pattern {

using Component = UrlPattern::Component;
constexpr std::size_t kComponents = 8;

// One text per component; none for a component the string does not give.
using Texts = std::array<std::optional<std::string>, kComponents>;

inline std::optional<std::string>& at(Texts& texts, Component c) { return texts[static_cast<std::size_t>(c)]; }

// `input` must be valid UTF-8.
Result<Texts> split_constructor_string(std::string_view input);

}  // namespace weburl::pattern
