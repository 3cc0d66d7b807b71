/*
 * Carries out the rows of the URL tables: check_case parses a row's input and compares the listed
 * fields, using field_value to read a field and field_name to label a mismatch. Fields that a row
 * leaves out are not checked.
 */
#include "url_case.h"

#include <optional>
#include <ostream>

namespace weburl_test {

std::string field_value(const weburl::Url& url, Field field) {
  switch (field) {
    case Field::href: return url.href();
    case Field::protocol: return url.protocol();
    case Field::username: return url.username();
    case Field::password: return url.password();
    case Field::host: return url.host();
    case Field::hostname: return url.hostname();
    case Field::port: return url.port();
    case Field::pathname: return url.pathname();
    case Field::search: return url.search();
    case Field::hash: return url.hash();
    case Field::origin: return url.origin();
  }
  return {};
}

const char* field_name(Field field) {
  switch (field) {
    case Field::href: return "href";
    case Field::protocol: return "protocol";
    case Field::username: return "username";
    case Field::password: return "password";
    case Field::host: return "host";
    case Field::hostname: return "hostname";
    case Field::port: return "port";
    case Field::pathname: return "pathname";
    case Field::search: return "search";
    case Field::hash: return "hash";
    case Field::origin: return "origin";
  }
  return "?";
}

void check_case(const UrlCase& row) {
  // A null base must take the one-argument parse, because a string_view cannot be built from a
  // null pointer.
  const std::optional<weburl::Url> url =
      row.base == nullptr ? weburl::parse(row.input) : weburl::parse(row.input, std::string_view(row.base));
  if (row.expect.empty()) {
    // The message is evaluated only when the check fails, which is when `url` holds a value to
    // print.
    EXPECT_FALSE(url.has_value()) << "expected failure, got " << url->href();
    return;
  }
  // Leaves check_case on failure, before the loop dereferences `url`.
  ASSERT_TRUE(url.has_value()) << "expected a URL, parsing failed";
  for (const Expect& e : row.expect) {
    EXPECT_EQ(field_value(*url, e.field), e.value) << field_name(e.field);
  }
}

void PrintTo(const UrlCase& row, std::ostream* out) { *out << row.name; }

std::string case_name(const testing::TestParamInfo<UrlCase>& info) { return info.param.name; }

}  // namespace weburl_test
