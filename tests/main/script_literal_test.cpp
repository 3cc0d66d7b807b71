#include "main/script_literal.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string input;
  std::string expected;  // including the quotes
};

// Test names show the row's name rather than its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class ScriptLiteral : public testing::TestWithParam<Case> {};

TEST_P(ScriptLiteral, Escapes) { EXPECT_EQ(vexlo::js_string_literal(GetParam().input), GetParam().expected); }

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptLiteral,
    testing::Values(
        Case{"Empty", "", R"("")"},
        Case{"PlainAddress", "https://panel.vexlo.test/a?b=1&c=2#d", R"("https://panel.vexlo.test/a?b=1&c=2#d")"},
        Case{"DoubleQuote", "a\"b", R"("a\"b")"},
        Case{"Backslash", "a\\b", R"("a\\b")"},
        Case{"QuoteThenBackslashCannotCloseTheLiteral", "\\\";alert(1)//", R"("\\\";alert(1)//")"},
        Case{"SingleQuoteUnchanged", "it's", R"("it's")"},
        Case{"NamedControls", "\n\r\t", R"("\n\r\t")"},
        Case{"Nul", "a\0b"s, R"("a\0b")"},
        Case{"NulBeforeDigitCannotReadAsOctal", "\0"s "7", R"("\u{0}7")"},
        Case{"NulBeforeEightStillUnambiguous", "\0"s "8", R"("\u{0}8")"},
        Case{"OtherC0Controls", "\x01\x1f\x0b\x08", R"("\u{1}\u{1f}\u{b}\u{8}")"},
        Case{"DeleteAndC1", "\x7f\u0085", R"("\u{7f}\u{85}")"},
        Case{"SpaceKeptOtherSpacesEscaped", " \u00a0\u2003\u3000", R"(" \u{a0}\u{2003}\u{3000}")"},
        Case{"LineAndParagraphSeparators", "\u2028\u2029", R"("\u{2028}\u{2029}")"},
        Case{"FormatCharacters", "\u00ad\u200b\u200d\u200e\ufeff", R"("\u{ad}\u{200b}\u{200d}\u{200e}\u{feff}")"},
        Case{"ZeroWidthNonJoiner", "\u0645\u06cc\u0632\u200c\u06a9", "\"\u0645\u06cc\u0632\\u{200c}\u06a9\""},
        Case{"CombiningMark", "e\u0301", R"("e\u{301}")"},
        Case{"SpacingMarkThatExtendsGrapheme", "\u09be", R"("\u{9be}")"},
        Case{"NonAsciiLettersUnchanged", "\u00e9\u0641\u0627\u0631\u0633\u06cc\u4e2d", "\"\u00e9\u0641\u0627\u0631\u0633\u06cc\u4e2d\""},
        Case{"PrivateUse", "\ue000", R"("\u{e000}")"},
        Case{"Unassigned", "\u0378", R"("\u{378}")"},
        Case{"AstralEmojiUnchanged", "\U0001F600", "\"\U0001F600\""},
        Case{"AstralLetterUnchanged", "\U00010400", "\"\U00010400\""},
        Case{"AstralVariationSelector", "\U000E0100", R"("\u{e0100}")"},
        Case{"AstralTagCharacter", "\U000E0001", R"("\u{e0001}")"},
        Case{"LastCodePoint", "\U0010FFFF", R"("\u{10ffff}")"},
        Case{"BrokenUtf8BecomesReplacement", "a\xff\xc3", "\"a\uFFFD\uFFFD\""},
        Case{"EncodedSurrogateIsBroken", "\xed\xa0\x80", "\"\uFFFD\uFFFD\uFFFD\""}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
