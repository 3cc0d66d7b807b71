#include "weburl/url_pattern.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

using weburl::UrlPattern;
using C = UrlPattern::Component;

// What a pattern text reads as.

struct ReadCase {
  const char* name;
  const char* pattern;
  const char* protocol;
  const char* username;
  const char* password;
  const char* hostname;
  const char* port;
  const char* pathname;
  const char* search;
  const char* hash;
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class UrlPatternReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(UrlPatternReadTest, Components) {
  const ReadCase& c = GetParam();
  auto parsed = UrlPattern::parse(c.pattern);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  const UrlPattern& p = *parsed;
  EXPECT_EQ(p.component_text(C::Protocol), c.protocol);
  EXPECT_EQ(p.component_text(C::Username), c.username);
  EXPECT_EQ(p.component_text(C::Password), c.password);
  EXPECT_EQ(p.component_text(C::Hostname), c.hostname);
  EXPECT_EQ(p.component_text(C::Port), c.port);
  EXPECT_EQ(p.component_text(C::Pathname), c.pathname);
  EXPECT_EQ(p.component_text(C::Search), c.search);
  EXPECT_EQ(p.component_text(C::Hash), c.hash);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, UrlPatternReadTest,
    testing::Values(
        ReadCase{"bare_origin_widens_path_query_fragment", "https://panel.vexlo.test", "https", "*", "*",
                 "panel.vexlo.test", "", "*", "*", "*"},
        ReadCase{"root_path_widens", "https://panel.vexlo.test/", "https", "*", "*", "panel.vexlo.test", "", "*",
                 "*", "*"},
        ReadCase{"empty_query_and_fragment_widen", "https://panel.vexlo.test/?#", "https", "*", "*",
                 "panel.vexlo.test", "", "*", "*", "*"},
        ReadCase{"query_without_path", "https://panel.vexlo.test?x=1", "https", "*", "*", "panel.vexlo.test", "",
                 "*", "x=1", "*"},
        ReadCase{"everything_given", "https://panel.vexlo.test:8443/app/page?x=1#top", "https", "*", "*",
                 "panel.vexlo.test", "8443", "/app/page", "x=1", "top"},
        // After a wildcard "?" is the wildcard's modifier; a query after it needs an escaped "?".
        ReadCase{"question_after_wildcard_stays_in_path", "https://h.test/app/*?x=1", "https", "*", "*", "h.test",
                 "", "/app/*?x=1", "*", "*"},
        ReadCase{"escaped_question_starts_query", "https://h.test/app/*\\?x=1", "https", "*", "*", "h.test", "",
                 "/app/*", "x=1", "*"},
        ReadCase{"default_port_dropped", "https://panel.vexlo.test:443", "https", "*", "*", "panel.vexlo.test", "",
                 "*", "*", "*"},
        ReadCase{"wildcard_sub_domain", "https://*.vexlo.test", "https", "*", "*", "*.vexlo.test", "", "*", "*",
                 "*"},
        ReadCase{"user_and_password", "https://user:1234@panel.vexlo.test", "https", "user", "1234",
                 "panel.vexlo.test", "", "*", "*", "*"},
        ReadCase{"escaped_ipv6_host", "https://[\\:\\:1]:8080", "https", "*", "*", "[\\:\\:1]", "8080", "*", "*",
                 "*"},
        ReadCase{"star_question_is_a_modifier_not_a_query", "https://h.test/app/*?", "https", "*", "*", "h.test",
                 "", "/app/*?", "*", "*"},
        ReadCase{"non_special_scheme", "data:*", "data", "*", "*", "", "", "*", "*", "*"}),
    [](const testing::TestParamInfo<ReadCase>& row) { return row.param.name; });

// What a pattern matches.

struct MatchCase {
  const char* name;
  const char* pattern;
  const char* url;
  bool matches;
  friend void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }
};

class UrlPatternMatchTest : public testing::TestWithParam<MatchCase> {};

TEST_P(UrlPatternMatchTest, Matches) {
  const MatchCase& c = GetParam();
  auto parsed = UrlPattern::parse(c.pattern);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed->matches(c.url), c.matches) << c.pattern << " vs " << c.url;
}

constexpr const char* kPanel = "https://panel.vexlo.test";
constexpr const char* kAnySub = "https://*.vexlo.test";

INSTANTIATE_TEST_SUITE_P(
    Urls, UrlPatternMatchTest,
    testing::Values(
        MatchCase{"panel_origin", kPanel, "https://panel.vexlo.test", true},
        MatchCase{"panel_address_path_and_query", kPanel,
                  "https://panel.vexlo.test/app/dravik-lab?standalone=1&sv=1.0.0.2", true},
        MatchCase{"panel_fragment", kPanel, "https://panel.vexlo.test/x#frag", true},
        MatchCase{"panel_explicit_default_port", kPanel, "https://panel.vexlo.test:443/", true},
        MatchCase{"panel_upper_case_host", kPanel, "https://PANEL.vexlo.test/", true},
        MatchCase{"panel_other_port", kPanel, "https://panel.vexlo.test:8443/", false},
        MatchCase{"panel_over_http", kPanel, "http://panel.vexlo.test/", false},
        MatchCase{"panel_over_wss", kPanel, "wss://panel.vexlo.test/", false},
        MatchCase{"panel_host_as_prefix", kPanel, "https://panel.vexlo.test.evil.test/", false},
        MatchCase{"panel_host_in_query", kPanel, "https://evil.test/?https://panel.vexlo.test", false},
        MatchCase{"panel_host_in_userinfo", kPanel, "https://panel.vexlo.test@evil.test/", false},
        MatchCase{"opaque_origin", kPanel, "null", false},
        MatchCase{"empty_url", kPanel, "", false},
        MatchCase{"unparsable_url", kPanel, "https://pa nel.vexlo.test/", false},
        MatchCase{"sub_domain", kAnySub, "https://beta.vexlo.test", true},
        MatchCase{"sub_sub_domain", kAnySub, "https://a.b.vexlo.test", true},
        MatchCase{"idn_sub_domain", kAnySub, "https://b\xC3\xBC" "cher.vexlo.test/", true},
        MatchCase{"bare_domain", kAnySub, "https://vexlo.test", false},
        MatchCase{"suffix_without_dot", kAnySub, "https://evilvexlo.test", false},
        MatchCase{"domain_as_prefix", kAnySub, "https://beta.vexlo.test.evil/", false},
        MatchCase{"sub_domain_other_port", kAnySub, "https://beta.vexlo.test:444/", false},
        MatchCase{"sub_domain_over_http", kAnySub, "http://beta.vexlo.test/", false},
        MatchCase{"path_under_prefix", "https://h.test/app/*", "https://h.test/app/x/y", true},
        MatchCase{"path_prefix_itself", "https://h.test/app/*", "https://h.test/app/", true},
        MatchCase{"path_without_slash", "https://h.test/app/*", "https://h.test/app", false},
        MatchCase{"path_longer_segment", "https://h.test/app/*", "https://h.test/apps", false},
        MatchCase{"path_dot_segments_resolved", "https://h.test/app/*", "https://h.test/x/../app/y", true},
        MatchCase{"optional_wildcard_absent", "https://h.test/app/*?", "https://h.test/app", true},
        MatchCase{"optional_wildcard_present", "https://h.test/app/*?", "https://h.test/app/z", true},
        MatchCase{"optional_wildcard_needs_slash", "https://h.test/app/*?", "https://h.test/apps", false},
        MatchCase{"exact_path", "https://h.test/app", "https://h.test/app", true},
        MatchCase{"exact_path_refuses_more", "https://h.test/app", "https://h.test/app/", false},
        MatchCase{"optional_group_absent", "https://{www.}?vexlo.test", "https://vexlo.test/", true},
        MatchCase{"optional_group_present", "https://{www.}?vexlo.test", "https://www.vexlo.test/", true},
        MatchCase{"optional_group_is_whole", "https://{www.}?vexlo.test", "https://wwwvexlo.test/", false},
        MatchCase{"repeated_group", "https://h.test/{ab}+", "https://h.test/ababab", true},
        MatchCase{"repeated_group_needs_one", "https://h.test/{ab}+", "https://h.test/", false},
        MatchCase{"query_pattern", "https://h.test/?a=*", "https://h.test/?a=1", true},
        MatchCase{"query_pattern_refuses", "https://h.test/?a=*", "https://h.test/?b=1", false},
        MatchCase{"query_pattern_refuses_none", "https://h.test/?a=*", "https://h.test/", false},
        MatchCase{"fragment_pattern", "https://h.test/#x", "https://h.test/#x", true},
        MatchCase{"fragment_pattern_refuses", "https://h.test/#x", "https://h.test/#y", false},
        MatchCase{"explicit_port", "https://h.test:8443", "https://h.test:8443/", true},
        MatchCase{"explicit_port_refuses_default", "https://h.test:8443", "https://h.test/", false},
        MatchCase{"any_port", "http://127.0.0.1:*", "http://127.0.0.1:8080/", true},
        MatchCase{"ipv6_host", "https://[\\:\\:1]", "https://[::1]/", true},
        MatchCase{"ipv6_host_refuses_other", "https://[\\:\\:1]", "https://[::2]/", false},
        MatchCase{"upper_case_pattern", "HTTPS://Panel.Vexlo.Test", "https://panel.vexlo.test/", true},
        MatchCase{"any_user_by_default", kPanel, "https://user@panel.vexlo.test/", true},
        MatchCase{"given_user", "https://user:1234@h.test", "https://user:1234@h.test/", true},
        MatchCase{"given_user_refuses_none", "https://user:1234@h.test", "https://h.test/", false},
        MatchCase{"opaque_path", "data:*", "data:text/plain,hi", true},
        MatchCase{"opaque_path_other_scheme", "data:*", "blob:x", false}),
    [](const testing::TestParamInfo<MatchCase>& row) { return row.param.name; });

// What fails to parse.

struct FailCase {
  const char* name;
  std::string pattern;
  const char* reason;  // a piece of the error text
  friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

class UrlPatternFailTest : public testing::TestWithParam<FailCase> {};

TEST_P(UrlPatternFailTest, Fails) {
  const FailCase& c = GetParam();
  auto parsed = UrlPattern::parse(c.pattern);
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().text.find(c.reason), std::string::npos) << parsed.error().text;
  EXPECT_NE(parsed.error().text.find("invalid URL pattern"), std::string::npos) << parsed.error().text;
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, UrlPatternFailTest,
    testing::Values(FailCase{"named_group", "https://:id.vexlo.test", "named groups"},
                    FailCase{"named_group_in_path", "https://h.test/:id", "named groups"},
                    FailCase{"named_group_inside_braces", "https://h.test/{:id}", "named groups"},
                    FailCase{"regexp_group", "https://(a|b).vexlo.test", "regular-expression groups"},
                    FailCase{"regexp_group_in_path", "https://h.test/(\\d+)", "regular-expression groups"},
                    FailCase{"relative", "/app/*", "protocol"},
                    FailCase{"empty", "", "protocol"},
                    FailCase{"port_too_big", "https://h.test:99999", "invalid port"},
                    FailCase{"port_not_a_number", "https://h.test:80a", "invalid port"},
                    FailCase{"unclosed_group", "https://{h.test", "unexpected"},
                    FailCase{"space_in_host", "https://pa nel.vexlo.test", "invalid hostname"},
                    FailCase{"trailing_backslash", "https://h.test\\", "syntax"},
                    FailCase{"unescaped_ipv6", "https://[::1]", "syntax"},
                    FailCase{"not_utf8", std::string("https://h\xFF.test"), "UTF-8"},
                    FailCase{"bad_protocol", "1ttps://h.test", "protocol"}),
    [](const testing::TestParamInfo<FailCase>& row) { return row.param.name; });

// A pattern is a value: a copy matches on its own after the original is gone.
TEST(UrlPatternValue, CopySurvivesOriginal) {
  std::optional<UrlPattern> copy;
  {
    auto parsed = UrlPattern::parse("https://*.vexlo.test");
    ASSERT_TRUE(parsed.ok());
    copy = *parsed;
  }
  EXPECT_TRUE(copy->matches("https://beta.vexlo.test/"));
  EXPECT_FALSE(copy->matches("https://vexlo.test/"));
}

// Long hostile input must not make matching blow up: many wildcards against a long near-miss.
TEST(UrlPatternValue, ManyWildcardsStayFast) {
  auto parsed = UrlPattern::parse("https://h.test/*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  const std::string url = "https://h.test/" + std::string(2000, 'a');
  EXPECT_FALSE(parsed->matches(url));
  EXPECT_TRUE(parsed->matches(url + "b"));
}

}  // namespace
