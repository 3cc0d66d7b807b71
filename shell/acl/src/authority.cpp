/*
 * Answers whether a command may run for a given window, web view and call origin. A denied key is
 * refused before the grants are looked at, and a key without grants is refused too. Otherwise one
 * granting context must fit the call.
 */
#include "shell/acl/authority.h"

#include <algorithm>

namespace shell::acl {
namespace {

bool origin_matches(const ExecutionContext& context, const CallOrigin& origin) {
  // The two kinds never stand in for each other: a remote context refuses local calls even if its
  // pattern would match the URL, and a local context refuses remote ones.
  if (const auto* remote = std::get_if<ExecutionContext::Remote>(&context.context)) {
    return origin.kind == CallOrigin::Kind::Remote && remote->pattern.matches(origin.url);
  }
  return origin.kind == CallOrigin::Kind::Local;
}

bool any_matches(const std::vector<Glob>& patterns, std::string_view label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const Glob& glob) { return glob.matches(label); });
}

bool label_matches(const ExecutionContext& context, std::string_view window_label, std::string_view webview_label) {
  return any_matches(context.webviews, webview_label) || any_matches(context.windows, window_label);
}

}  // namespace

bool Authority::allows(std::string_view command, std::string_view window_label, std::string_view webview_label,
                       const CallOrigin& origin) const {
  // std::map<std::string, ...> has no heterogeneous lookup without a transparent comparator; the
  // copy is one short string per call.
  const std::string key(command);
  if (capability_.denied.count(key) != 0) return false;
  const auto grants = capability_.allowed.find(key);
  if (grants == capability_.allowed.end()) return false;
  // Origin and label must match within the same context; an origin from one grant and a label from
  // another do not add up.
  return std::any_of(grants->second.begin(), grants->second.end(), [&](const ExecutionContext& context) {
    return origin_matches(context, origin) && label_matches(context, window_label, webview_label);
  });
}

std::string not_allowed_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed by ACL";
  return text;
}

}  // namespace shell::acl
