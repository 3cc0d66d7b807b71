#include "main/webview_environment.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr const char* kDmabuf = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kCompositing = "WEBKIT_DISABLE_COMPOSITING_MODE";

struct Case {
  const char* name;
  std::optional<std::string> before;
  std::string after;
};

// Test names show the row's name rather than its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class WebviewEnvironment : public testing::TestWithParam<Case> {};

void put(const char* variable, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(variable, value->c_str(), 1);
  } else {
    ::unsetenv(variable);
  }
}

// Each test runs in a process of its own (one process per discovered test), so the environment
// it changes is its own.
TEST_P(WebviewEnvironment, SetOnlyWhenAbsent) {
  const Case& c = GetParam();
  for (const char* variable : {kDmabuf, kCompositing}) {
    put(variable, c.before);
    vexlo::set_webview_environment_defaults();
    const char* value = std::getenv(variable);
    ASSERT_NE(value, nullptr) << variable;
    EXPECT_EQ(std::string(value), c.after) << variable;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WebviewEnvironment,
                         testing::Values(Case{"Unset", std::nullopt, "1"}, Case{"Zero", std::string("0"), "0"},
                                         Case{"Empty", std::string(""), ""}, Case{"Other", std::string("yes"), "yes"}),
                         [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(WebviewEnvironmentBoth, EachVariableOnItsOwn) {
  ::unsetenv(kDmabuf);
  ::setenv(kCompositing, "0", 1);
  vexlo::set_webview_environment_defaults();
  EXPECT_STREQ(std::getenv(kDmabuf), "1");
  EXPECT_STREQ(std::getenv(kCompositing), "0");
}

}  // namespace
