#include "main/open_app_window.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "build_settings.h"
#include "tests/support/upper.h"

namespace {

using test_support::upper;

const std::string kHost(build_settings::kPanelHost);

struct Case {
  const char* name;
  std::string url;
  std::string expected;  // the address the new process gets, or the refusal text
  bool accepted;
};

// Test names show the row's name rather than its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class AppWindowAddress : public testing::TestWithParam<Case> {};

TEST_P(AppWindowAddress, NormalisedPanelAddressOrRefusal) {
  const Case& c = GetParam();
  const auto got = vexlo::app_window_address(c.url);
  if (c.accepted) {
    ASSERT_TRUE(std::holds_alternative<std::string>(got));
    EXPECT_EQ(std::get<std::string>(got), c.expected);
  } else {
    ASSERT_TRUE(std::holds_alternative<vexlo::AppWindowRefusal>(got));
    EXPECT_EQ(std::get<vexlo::AppWindowRefusal>(got).text, c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AppWindowAddress,
    testing::Values(
        Case{"Panel", "https://" + kHost + "/app/x?y=1", "https://" + kHost + "/app/x?y=1", true},
        Case{"UpperCaseIsNormalised", "HTTPS://" + upper(kHost) + "/App", "https://" + kHost + "/App", true},
        Case{"DefaultPortDropped", "https://" + kHost + ":443", "https://" + kHost + "/", true},
        Case{"SpacesEncoded", "https://" + kHost + "/a b", "https://" + kHost + "/a%20b", true},
        Case{"NotAnAddress", "no address", "bad address", false},
        Case{"Empty", "", "bad address", false},
        Case{"Http", "http://" + kHost + "/", "foreign host refused", false},
        Case{"OtherHost", "https://evil.test/", "foreign host refused", false},
        Case{"Subdomain", "https://x." + kHost + "/", "foreign host refused", false},
        Case{"PanelHostAsUser", "https://" + kHost + "@evil.test/", "foreign host refused", false},
        Case{"File", "file:///etc/passwd", "foreign host refused", false}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
