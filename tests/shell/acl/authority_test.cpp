/*
 * Checks how an Authority decides whether a page may call a command. sample() builds one table of
 * allowed and denied commands through local() and remote(), and the parameterised test asks it
 * about a command, a window label, a web-view label and a call origin. A grant counts only if its
 * origin kind and its labels fit the same call. The last two tests cover an Authority with no
 * table and the wording of a refusal.
 */
#include "shell/acl/authority.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

using shell::acl::Authority;
using shell::acl::CallOrigin;
using shell::acl::ExecutionContext;
using shell::acl::Glob;
using shell::acl::ResolvedCapability;

ExecutionContext local(std::vector<std::string> windows, std::vector<std::string> webviews = {}) {
  ExecutionContext c;
  for (auto& w : windows) c.windows.emplace_back(std::move(w));
  for (auto& w : webviews) c.webviews.emplace_back(std::move(w));
  c.context = ExecutionContext::Local{};
  return c;
}

// Starts from a local context and then overwrites the origin kind. The pattern must parse, because
// the result is dereferenced right after the check, which does not stop the test.
ExecutionContext remote(const std::string& pattern, std::vector<std::string> windows,
                        std::vector<std::string> webviews = {}) {
  ExecutionContext c = local(std::move(windows), std::move(webviews));
  auto parsed = weburl::UrlPattern::parse(pattern);
  EXPECT_TRUE(parsed.ok()) << parsed.error().text;
  c.context = ExecutionContext::Remote{std::move(*parsed), pattern};
  return c;
}

// A small table that exercises each rule once: origin kinds, window and web-view labels, and a
// command that is both allowed and denied.
Authority sample() {
  ResolvedCapability capability;
  capability.allowed["local_only"].push_back(local({"main"}));
  capability.allowed["remote_only"].push_back(remote("https://a.test", {"main"}));
  // The window list is empty, so only the web-view label can match: window "other" with web view
  // "panel-1" is allowed, window "panel-1" with web view "other" is not.
  capability.allowed["by_webview"].push_back(remote("https://a.test", {}, {"panel-*"}));
  auto& both = capability.allowed["two_grants"];
  both.push_back(local({"tool-*"}));
  both.push_back(remote("https://b.test", {"main"}));
  capability.allowed["allowed_and_denied"].push_back(local({"main"}));
  // The denial names a window that no row asks from. The call from "main" is still refused, so a
  // denied command is refused whatever window the denial lists.
  capability.denied["allowed_and_denied"].push_back(local({"nowhere"}));
  return Authority({}, std::move(capability));
}

const CallOrigin kLocal{CallOrigin::Kind::Local, ""};
CallOrigin from(const char* url) { return CallOrigin{CallOrigin::Kind::Remote, url}; }

struct AllowCase {
  const char* name;
  const char* command;
  const char* window;
  const char* webview;
  CallOrigin origin;
  bool allowed;
  // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
  // raw bytes.
  friend void PrintTo(const AllowCase& c, std::ostream* os) { *os << c.name; }
};

class AuthorityTest : public testing::TestWithParam<AllowCase> {};

TEST_P(AuthorityTest, Decides) {
  // Built once and shared by all rows, which works because allows() can be called on a const
  // object.
  static const Authority authority = sample();
  const AllowCase& c = GetParam();
  EXPECT_EQ(authority.allows(c.command, c.window, c.webview, c.origin), c.allowed);
}

// Row names become test names, so they must be unique and use only letters, digits and
// underscores. In "grants_do_not_mix", window "main" fits the remote grant and the local page fits
// the "tool-*" grant, but no single grant fits both.
INSTANTIATE_TEST_SUITE_P(
    Rules, AuthorityTest,
    testing::Values(
        AllowCase{"local_context_local_page", "local_only", "main", "main", kLocal, true},
        AllowCase{"local_context_refuses_remote_page", "local_only", "main", "main", from("https://a.test"), false},
        AllowCase{"remote_context_matching_page", "remote_only", "main", "main", from("https://a.test"), true},
        AllowCase{"remote_context_refuses_local_page", "remote_only", "main", "main", kLocal, false},
        AllowCase{"remote_context_refuses_other_origin", "remote_only", "main", "main", from("https://c.test"), false},
        AllowCase{"remote_context_refuses_unparsable_origin", "remote_only", "main", "main", from("null"), false},
        AllowCase{"remote_context_wrong_window", "remote_only", "other", "other", from("https://a.test"), false},
        AllowCase{"webview_label_grants", "by_webview", "other", "panel-1", from("https://a.test"), true},
        AllowCase{"webview_label_needed", "by_webview", "panel-1", "other", from("https://a.test"), false},
        AllowCase{"first_of_two_grants", "two_grants", "tool-x", "tool-x", kLocal, true},
        AllowCase{"second_of_two_grants", "two_grants", "main", "main", from("https://b.test/p"), true},
        AllowCase{"grants_do_not_mix", "two_grants", "main", "main", kLocal, false},
        AllowCase{"grants_do_not_mix_either_way", "two_grants", "tool-x", "tool-x", from("https://b.test"), false},
        AllowCase{"denied_beats_allowed", "allowed_and_denied", "main", "main", kLocal, false},
        AllowCase{"unknown_command", "nope", "main", "main", kLocal, false},
        AllowCase{"empty_command", "", "main", "main", kLocal, false},
        AllowCase{"command_prefix_is_not_the_command", "local_onl", "main", "main", kLocal, false}),
    [](const testing::TestParamInfo<AllowCase>& row) { return row.param.name; });

TEST(AuthorityDefault, GrantsNothing) {
  const Authority authority;
  EXPECT_FALSE(authority.allows("anything", "main", "main", kLocal));
  EXPECT_FALSE(authority.allows("anything", "main", "main", from("https://a.test")));
}

TEST(AuthorityRefusal, Text) {
  EXPECT_EQ(shell::acl::not_allowed_text("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
}

}  // namespace
