#include "main/start_address.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "build_settings.h"
#include "tests/support/upper.h"

namespace {

using test_support::upper;

const std::string kBuiltin(build_settings::kBuiltinPanelAddress);
const std::string kHost(build_settings::kPanelHost);

struct Case {
  const char* name;
  std::optional<std::string> argument;
  bool accepted;  // true: the argument comes back byte for byte; false: the built-in address
};

// Test names show the row's name rather than its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class StartAddress : public testing::TestWithParam<Case> {};

TEST_P(StartAddress, AcceptsOnlyHttpsOnThePanelHost) {
  const Case& c = GetParam();
  const std::string got = vexlo::start_address(c.argument ? std::optional<std::string_view>(*c.argument) : std::nullopt);
  EXPECT_EQ(got, c.accepted ? *c.argument : kBuiltin);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartAddress,
    testing::Values(
        Case{"NoArgument", std::nullopt, false},
        Case{"Empty", std::string(""), false},
        Case{"NotAnAddress", std::string("not an address"), false},
        Case{"RelativePath", std::string("/app/dravik-lab"), false},
        Case{"HttpOnPanelHost", "http://" + kHost + "/app/dravik-lab", false},
        Case{"SubdomainOfPanelHost", "https://x." + kHost + "/", false},
        Case{"PanelHostAsSubdomainOfOther", "https://" + kHost + ".evil.test/", false},
        Case{"OtherHost", std::string("https://other.test/app/dravik-lab"), false},
        Case{"PanelHostInUserName", "https://" + kHost + "@evil.test/", false},
        Case{"WssOnPanelHost", "wss://" + kHost + "/", false},
        Case{"BadPort", "https://" + kHost + ":99999/", false},
        Case{"BuiltinItself", kBuiltin, true},
        Case{"RootPath", "https://" + kHost, true},
        Case{"WithPort", "https://" + kHost + ":8443/app/x", true},
        Case{"WithUserName", "https://user:pw@" + kHost + "/", true},
        Case{"OtherPathAndQuery", "https://" + kHost + "/other?a=1&b=%22#frag", true},
        Case{"UpperCaseSchemeAndHost", "HTTPS://" + upper(kHost) + "/App", true},
        Case{"TrailingDotIsAnotherHost", "https://" + kHost + "./", false},
        Case{"QuoteAndBackslashKeptAsTyped", "https://" + kHost + "/a\"b\\c", true},
        Case{"NotUtf8", "https://" + kHost + "/\xff", false}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(StartAddressCommandLine, OnlyArgumentOneIsACandidate) {
  const std::string good = "https://" + kHost + "/x";
  const char* only_program[] = {"prog", nullptr};
  EXPECT_EQ(vexlo::start_address(1, only_program), kBuiltin);
  const char* good_first[] = {"prog", good.c_str(), "https://other.test/", nullptr};
  EXPECT_EQ(vexlo::start_address(3, good_first), good);
  const char* good_second[] = {"prog", "https://other.test/", good.c_str(), nullptr};
  EXPECT_EQ(vexlo::start_address(3, good_second), kBuiltin);
}

}  // namespace
