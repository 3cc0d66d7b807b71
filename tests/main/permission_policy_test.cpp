#include "main/permission_policy.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

namespace {

using vexlo::PermissionKind;

struct Case {
  const char* name;
  std::optional<std::string> page;
  std::optional<std::string> allowed_host;
  PermissionKind kind;
  bool allowed;
};

// Test names show the row's name rather than its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class PermissionPolicy : public testing::TestWithParam<Case> {};

TEST_P(PermissionPolicy, GrantsLocationAndMediaOnlyOnTheAllowedHost) {
  const Case& c = GetParam();
  const auto page = c.page ? std::optional<std::string_view>(*c.page) : std::nullopt;
  EXPECT_EQ(vexlo::permission_allowed(page, c.allowed_host, c.kind), c.allowed);
}

const std::optional<std::string> kPanel = std::string("panel.vexlo.test");

INSTANTIATE_TEST_SUITE_P(
    Table, PermissionPolicy,
    testing::Values(
        Case{"GeolocationOnPanel", "https://panel.vexlo.test/app", kPanel, PermissionKind::Geolocation, true},
        Case{"MediaOnPanel", "https://panel.vexlo.test/app", kPanel, PermissionKind::UserMedia, true},
        Case{"OtherKindOnPanel", "https://panel.vexlo.test/app", kPanel, PermissionKind::Other, false},
        Case{"OtherSchemeAndPortSameHost", "http://panel.vexlo.test:8080/x", kPanel, PermissionKind::UserMedia, true},
        Case{"UpperCaseHostIsLowered", "https://PANEL.vexlo.test/", kPanel, PermissionKind::Geolocation, true},
        Case{"OtherHost", "https://other.test/", kPanel, PermissionKind::Geolocation, false},
        Case{"Subdomain", "https://a.panel.vexlo.test/", kPanel, PermissionKind::UserMedia, false},
        Case{"ParentDomain", "https://vexlo.test/", kPanel, PermissionKind::UserMedia, false},
        Case{"NoAddress", std::nullopt, kPanel, PermissionKind::Geolocation, false},
        Case{"BlankPage", "about:blank", kPanel, PermissionKind::Geolocation, false},
        Case{"AddressDoesNotParse", "https://[bad/", kPanel, PermissionKind::Geolocation, false},
        Case{"NoAllowedHost", "https://panel.vexlo.test/", std::nullopt, PermissionKind::Geolocation, false},
        Case{"PanelHostInUserName", "https://panel.vexlo.test@evil.test/", kPanel, PermissionKind::Geolocation,
             false}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
