// The White_Space table and what is built on it: the trim of both ends and the blank test.
#include "base/white_space.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

template <typename Row>
std::string row_name(const ::testing::TestParamInfo<Row>& param_info) {
  return param_info.param.name;
}

TEST(WhiteSpace, HoldsExactlyThePropListCharacters) {
  // PropList.txt: 0009..000D, 0020, 0085, 00A0, 1680, 2000..200A, 2028, 2029, 202F, 205F, 3000.
  const char32_t listed[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                             0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                             0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : listed) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Neighbours of the ranges and look-alikes that are not White_Space.
  const char32_t not_listed[] = {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x86, 0x9F, 0x180E, 0x1FFF,
                                 0x200B, 0x200C, 0x2027, 0x202A, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF};
  for (const char32_t c : not_listed) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

struct TrimRow {
  const char* name;
  std::string text;
  std::string trimmed;
};

class TrimTable : public ::testing::TestWithParam<TrimRow> {};

TEST_P(TrimTable, DropsWhiteSpaceAtBothEnds) {
  const TrimRow& row = GetParam();
  EXPECT_EQ(trim_unicode_white_space(row.text), row.trimmed);
  EXPECT_EQ(is_blank(row.text), row.trimmed.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TrimTable,
    ::testing::Values(
        TrimRow{"empty", "", ""}, TrimRow{"spaces_and_breaks", " \n\r\t \v\f", ""},
        TrimRow{"no_break_ideographic_line_separator", "\u00A0\u3000\u2028\u205F", ""},
        TrimRow{"next_line", "\xC2\x85", ""}, TrimRow{"ideographic_space_between_spaces", " \xe3\x80\x80 ", ""},
        TrimRow{"mixed_ends", "\x0b\x0c\r\n \xc2\x85x y\xe2\x80\xa8\xe2\x80\x8a", "x y"},
        TrimRow{"inner_white_space_kept", " a \u3000 b ", "a \u3000 b"},
        TrimRow{"letter_among_spaces", "  a  ", "a"},
        // Zero-width space and the byte-order mark are not White_Space.
        TrimRow{"zero_width_space_stays", "\xe2\x80\x8bx", "\xe2\x80\x8bx"},
        TrimRow{"byte_order_mark_stays", "\xef\xbb\xbf", "\xef\xbb\xbf"},
        // A broken byte stops the trim and is never blank.
        TrimRow{"broken_byte_stops_the_trim", "\xff ", "\xff"}, TrimRow{"ill_formed_byte", "\xFF", "\xFF"},
        // The tail of a White_Space character alone is not White_Space.
        TrimRow{"continuation_byte_at_end", "a\x85", "a\x85"},
        TrimRow{"truncated_ideographic_space", " \xe3\x80", "\xe3\x80"}),
    row_name<TrimRow>);

}  // namespace
}  // namespace base
