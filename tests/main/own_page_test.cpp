#include "main/own_page.h"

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
  std::string label;
  std::string address;
  bool own;
};

// Test names show the row's name rather than its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class OwnPage : public testing::TestWithParam<Case> {};

TEST_P(OwnPage, OnlyHttpsPanelHostInMain) {
  const Case& c = GetParam();
  EXPECT_EQ(vexlo::is_own_page_address(c.label, c.address), c.own);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnPage,
    testing::Values(Case{"PanelInMain", "main", std::string(build_settings::kBuiltinPanelAddress), true},
                    Case{"OtherPathInMain", "main", "https://" + kHost + "/elsewhere", true},
                    Case{"OtherPortInMain", "main", "https://" + kHost + ":8443/", true},
                    Case{"UpperCaseHostInMain", "main", "HTTPS://" + upper(kHost) + "/", true},
                    Case{"HttpInMain", "main", "http://" + kHost + "/", false},
                    Case{"WssInMain", "main", "wss://" + kHost + "/", false},
                    Case{"OtherHostInMain", "main", "https://other.test/", false},
                    Case{"SubdomainInMain", "main", "https://a." + kHost + "/", false},
                    Case{"AppPageInMain", "main", "app://localhost/index.html", false},
                    Case{"BlankInMain", "main", "about:blank", false},
                    Case{"NoAddressInMain", "main", "", false},
                    Case{"PanelInBattleWindow", "vexlo-battle-1", "https://" + kHost + "/", false},
                    Case{"PanelInMainUpperCaseLabel", "Main", "https://" + kHost + "/", false},
                    Case{"PanelInLabelWithSpace", "main ", "https://" + kHost + "/", false}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
