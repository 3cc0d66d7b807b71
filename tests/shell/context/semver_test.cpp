#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/context.h"

namespace {

struct Valid {
  const char* text;
  std::uint64_t major, minor, patch;
  const char* pre;
  const char* build;
};

TEST(ShellSemVer, ReadsValidVersionsAndWritesThemBack) {
  const Valid rows[] = {
      {"1.0.0", 1, 0, 0, "", ""},
      {"1.2.3-rc.1+b5", 1, 2, 3, "rc.1", "b5"},
      {"0.0.0", 0, 0, 0, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.0-alpha-1", 1, 0, 0, "alpha-1", ""},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0+001", 1, 0, 0, "", "001"},
      {"1.0.0-x.7.z.92+exp.sha.5114f85", 1, 0, 0, "x.7.z.92", "exp.sha.5114f85"},
      {"18446744073709551615.0.0", UINT64_MAX, 0, 0, "", ""},
  };
  for (const Valid& row : rows) {
    const auto v = shell::SemVer::parse(row.text);
    ASSERT_TRUE(v.has_value()) << row.text;
    EXPECT_EQ(v->major, row.major) << row.text;
    EXPECT_EQ(v->minor, row.minor) << row.text;
    EXPECT_EQ(v->patch, row.patch) << row.text;
    EXPECT_EQ(v->pre, row.pre) << row.text;
    EXPECT_EQ(v->build, row.build) << row.text;
    EXPECT_EQ(v->to_string(), row.text) << row.text;
  }
}

TEST(ShellSemVer, RefusesWhatIsNoVersion) {
  struct Row {
    const char* name;
    const char* text;
  };
  const Row rows[] = {
      {"empty", ""},
      {"one number", "1"},
      {"two numbers", "1.0"},
      {"four numbers", "1.0.0.0"},
      {"leading zero in major", "01.0.0"},
      {"leading zero in minor", "1.00.0"},
      {"leading zero in a numeric pre-release part", "1.0.0-01"},
      {"empty pre-release", "1.0.0-"},
      {"empty build", "1.0.0+"},
      {"empty pre-release part", "1.0.0-a..b"},
      {"underscore", "1.0.0-a_b"},
      {"second plus", "1.0.0+a+b"},
      {"prefix v", "v1.0.0"},
      {"leading space", " 1.0.0"},
      {"trailing space", "1.0.0 "},
      {"negative", "-1.0.0"},
      {"empty number", "1..0"},
      {"over 64 bits", "18446744073709551616.0.0"},
      {"letters in a number", "1.0a.0"},
  };
  for (const Row& row : rows) EXPECT_FALSE(shell::SemVer::parse(row.text).has_value()) << row.name;
}

}  // namespace
