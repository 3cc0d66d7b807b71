#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "weburl/url.h"

namespace weburl_test {

enum class Field { href, protocol, username, password, host, hostname, port, pathname, search, hash, origin };

struct Expect {
  Field field;
  std::string_view value;
};

// One named row: `input` parsed against `base` (null: no base). An empty
// `expect` means the parse must fail.
struct UrlCase {
  const char* name;
  std::string_view input;
  const char* base;
  std::vector<Expect> expect;
};

inline const std::vector<Expect> kFails{};

std::string field_value(const weburl::Url& url, Field field);
const char* field_name(Field field);
void check_case(const UrlCase& row);
std::string case_name(const testing::TestParamInfo<UrlCase>& info);
// Keeps test names short: a row prints as its name.
void PrintTo(const UrlCase& row, std::ostream* out);

class UrlTable : public testing::TestWithParam<UrlCase> {};

}  // namespace weburl_test

// Declares a table test suite over `cases`, one test per named row.
#define WEBURL_TABLE(Suite, cases)                                            \
  class Suite : public weburl_test::UrlTable {};                              \
  TEST_P(Suite, Row) { weburl_test::check_case(GetParam()); }                 \
  INSTANTIATE_TEST_SUITE_P(Weburl, Suite, testing::ValuesIn(cases), weburl_test::case_name)
