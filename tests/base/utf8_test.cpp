// Strict validation, the step to the next scalar, repair and the cut by scalar count: the one
// UTF-8 reading that every layer shares.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace base {
namespace {

template <typename Row>
std::string row_name(const ::testing::TestParamInfo<Row>& param_info) {
  return param_info.param.name;
}

const std::string kFffd = "\xEF\xBF\xBD";

struct Utf8Row {
  const char* name;
  std::string bytes;
  bool valid;
  std::string lossy;  // what the Encoding Standard's decoder makes of the bytes
};

// Every row is read three ways, so validation and repair cannot drift apart.
const Utf8Row kUtf8Rows[] = {
    {"empty", "", true, ""},
    {"ascii", "abc", true, "abc"},
    {"two_byte", "\xc3\xa9", true, "\xc3\xa9"},
    {"three_byte", "\xe2\x82\xac", true, "\xe2\x82\xac"},
    {"four_byte", "\xf0\x9f\x98\x80", true, "\xf0\x9f\x98\x80"},
    {"lowest_three_byte", "\xe0\xa0\x80", true, "\xe0\xa0\x80"},
    {"last_before_surrogates", "\xed\x9f\xbf", true, "\xed\x9f\xbf"},
    {"first_after_surrogates", "\xee\x80\x80", true, "\xee\x80\x80"},
    {"highest_code_point", "\xf4\x8f\xbf\xbf", true, "\xf4\x8f\xbf\xbf"},
    {"path_with_persian_and_emoji", "/tmp/\u067E\xF0\x9F\x98\x80", true, "/tmp/\u067E\xF0\x9F\x98\x80"},
    {"above_u10ffff_each_byte_replaced", "\xf4\x90\x80\x80", false, kFffd + kFffd + kFffd + kFffd},
    {"f5_lead", "\xf5\x80\x80\x80", false, kFffd + kFffd + kFffd + kFffd},
    {"overlong_two_byte_each_replaced", "\xc0\xaf", false, kFffd + kFffd},
    {"overlong_c1", "\xc1\xbf", false, kFffd + kFffd},
    {"overlong_three_byte", "\xe0\x80\xaf", false, kFffd + kFffd + kFffd},
    {"overlong_four_byte", "\xf0\x8f\xbf\xbf", false, kFffd + kFffd + kFffd + kFffd},
    {"surrogate_each_byte_replaced", "\xed\xa0\x80", false, kFffd + kFffd + kFffd},
    {"low_surrogate", "\xed\xbf\xbf", false, kFffd + kFffd + kFffd},
    {"lone_continuation", "\x80", false, kFffd},
    {"lone_high_byte", "a\xff" "b", false, "a" + kFffd + "b"},
    {"truncated_two_byte_at_end", "a\xc3", false, "a" + kFffd},
    {"truncated_three_byte", "\xe2\x82", false, kFffd},
    {"truncated_four_byte_at_end", "\xf0\x9f\x98", false, kFffd},
    {"maximal_subpart_is_one_replacement", "\xe2\x82" "A", false, kFffd + "A"},
    {"bad_continuation_kept_as_next_character", "\xc3\x28", false, kFffd + "("},
    {"broken_then_well_formed", "\xe2\x82\xc3\xa9", false, kFffd + "\xc3\xa9"},
};

class Utf8Table : public ::testing::TestWithParam<Utf8Row> {};

TEST_P(Utf8Table, ValidatesAndRepairs) {
  const Utf8Row& row = GetParam();
  EXPECT_EQ(is_valid_utf8(row.bytes), row.valid);
  EXPECT_EQ(lossy_utf8(row.bytes), row.lossy);
  std::string scratch;
  EXPECT_EQ(lossy_utf8(row.bytes, scratch), row.lossy);
  // Well-formed text comes back as the very bytes it was, not as a copy.
  if (row.valid) {
    EXPECT_EQ(lossy_utf8(row.bytes, scratch).data(), row.bytes.data());
  }
}

INSTANTIATE_TEST_SUITE_P(Bytes, Utf8Table, ::testing::ValuesIn(kUtf8Rows),
                         row_name<Utf8Row>);

struct ScalarRow {
  const char* name;
  std::string text;
  std::size_t at;
  std::size_t length;
  std::optional<char32_t> value;
};

class ScalarTable : public ::testing::TestWithParam<ScalarRow> {};

TEST_P(ScalarTable, StepsOneScalarOrOneByte) {
  const ScalarRow& row = GetParam();
  const Scalar s = next_scalar(row.text, row.at);
  EXPECT_EQ(s.length, row.length);
  EXPECT_EQ(s.value, row.value);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ScalarTable,
    ::testing::Values(ScalarRow{"ascii", "a", 0, 1, U'a'}, ScalarRow{"nul", std::string(1, '\0'), 0, 1, U'\0'},
                      ScalarRow{"two_byte", "\xd9\xbe", 0, 2, U'\u067E'},
                      ScalarRow{"four_byte_after_ascii", "x\xf0\x9f\x98\x80", 1, 4, U'\U0001F600'},
                      ScalarRow{"continuation_byte", "\xf0\x9f\x98\x80", 1, 1, std::nullopt},
                      ScalarRow{"truncated_at_end", "\xe2\x82", 0, 1, std::nullopt},
                      ScalarRow{"surrogate", "\xed\xa0\x80", 0, 1, std::nullopt},
                      ScalarRow{"overlong", "\xe0\x80\xaf", 0, 1, std::nullopt}),
    row_name<ScalarRow>);

// The encoder against the strict reader, at every length's edges: each scalar reads back as
// itself in exactly the bytes it wrote.
TEST(AppendUtf8, EveryLengthEdgeReadsBackAsItself) {
  for (const char32_t scalar : {U'\0', U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xD7FF', U'\xE000', U'\xFFFD',
                                U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
    std::string text = "x";
    append_utf8(text, scalar);
    const Scalar read = next_scalar(text, 1);
    EXPECT_EQ(read.value, std::optional<char32_t>(scalar)) << static_cast<unsigned>(scalar);
    EXPECT_EQ(1 + read.length, text.size()) << static_cast<unsigned>(scalar);
  }
}

struct CutRow {
  const char* name;
  std::string text;
  std::size_t max;
  std::string kept;
};

class CutTable : public ::testing::TestWithParam<CutRow> {};

TEST_P(CutTable, KeepsTheFirstScalars) { EXPECT_EQ(cut_to_scalars(GetParam().text, GetParam().max), GetParam().kept); }

std::string repeat(std::string_view unit, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += unit;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, CutTable,
    ::testing::Values(CutRow{"empty", "", 400, ""},
                      CutRow{"exactly_the_limit", repeat("x", 400), 400, repeat("x", 400)},
                      CutRow{"one_over", repeat("x", 401), 400, repeat("x", 400)},
                      CutRow{"astral_counts_once", repeat("\xf0\x9f\x98\x80", 5), 3, repeat("\xf0\x9f\x98\x80", 3)},
                      CutRow{"never_splits_a_sequence", "a\xd9\xbe" "b", 2, "a\xd9\xbe"},
                      // Unlike the repair, each broken byte is one scalar and stays as it is.
                      CutRow{"broken_bytes_count_one_each", "\xe2\x82" "AB", 3, "\xe2\x82" "A"},
                      CutRow{"broken_bytes_kept", "\xff\xfe", 5, "\xff\xfe"}, CutRow{"zero", "abc", 0, ""}),
    row_name<CutRow>);

}  // namespace
}  // namespace base
