#pragma once
// URL patterns: which URLs a pattern such as "https://*.example.test" covers.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace weburl {

using base::Error;
using base::Result;

// A URL pattern read from a constructor string the way the WHATWG URL Pattern standard reads one
// ("https://*.example.test"), with one widening: a pattern that gives no path, or only "/", takes
// any path, and one that gives no (or an empty) query or fragment takes any query or fragment. So
// a bare origin pattern covers every page of that origin. A pattern that gives a host and no port
// takes only the scheme's default port.
//
// Supported: fixed text, "*" wildcards (with their modifiers and a "/" prefix in paths), "{...}"
// groups of fixed text and "*", escapes. Named groups (":id") and regular-expression groups
// ("(...)") fail to parse with a message rather than being matched by a guess.
//
// Thread-safety: a value; parse() and const members from any thread.
class UrlPattern {
 public:
  enum class Component { Protocol, Username, Password, Hostname, Port, Pathname, Search, Hash };

  // One compiled piece of a component, in the standard's terms.
  struct Part {
    enum class Kind { Fixed, Wildcard };
    enum class Modifier { None, Optional, ZeroOrMore, OneOrMore };
    Kind kind = Kind::Fixed;
    Modifier modifier = Modifier::None;
    std::string value;   // Fixed: the canonical text
    std::string prefix;  // Wildcard: canonical text before and after the "*"
    std::string suffix;
  };

  // Fails with a text that names the pattern and the reason.
  static Result<UrlPattern> parse(std::string_view text);

  // True when `url` parses as a URL (WHATWG) and every component matches. A URL that does not
  // parse, or an opaque origin such as "null", matches nothing.
  bool matches(std::string_view url) const;

  // The component's pattern text as read, after the widening and default-port rule ("*" for an
  // absent path, "" for the port of a pattern with a host and no port).
  const std::string& component_text(Component component) const {
    return components_[static_cast<std::size_t>(component)].text;
  }

 private:
  struct Compiled {
    std::string text;
    std::vector<Part> parts;
  };
  UrlPattern() = default;

  std::array<Compiled, 8> components_;
};

}  // namespace weburl
