#include "main/product_title.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

#include "main/product_texts.h"

namespace {

using vexlo::LocaleEnvironment;
using Opt = std::optional<std::string>;
const Opt unset = std::nullopt;

enum class Title { English, Persian };

struct Case {
  const char* name;
  LocaleEnvironment env;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  Title expected;
};

// Test names show the row's name rather than its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class ProductTitle : public testing::TestWithParam<Case> {};

TEST_P(ProductTitle, ChosenFromTheLocale) {
  const Case& c = GetParam();
  const std::string expected(c.expected == Title::Persian ? vexlo::kPersianProductTitle : vexlo::kEnglishProductTitle);
  EXPECT_EQ(vexlo::product_title(c.env), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProductTitle,
    testing::Values(
        Case{"NothingSet", {unset, unset, unset, unset}, Title::English},
        Case{"LangPersian", {unset, unset, unset, Opt("fa_IR.UTF-8")}, Title::Persian},
        Case{"LangEnglish", {unset, unset, unset, Opt("en_US.UTF-8")}, Title::English},
        Case{"LangCUtf8EvenWithLanguageFa", {Opt("fa"), unset, unset, Opt("C.UTF-8")}, Title::English},
        Case{"LangCEvenWithLanguageFa", {Opt("fa:en"), unset, unset, Opt("C")}, Title::English},
        Case{"LcAllPosixEvenWithLanguageFa", {Opt("fa"), Opt("POSIX"), unset, Opt("fa_IR")}, Title::English},
        Case{"LcAllCTrimmedIsStillC", {Opt("fa"), Opt(" C.UTF-8\t"), unset, unset}, Title::English},
        Case{"CLowerCaseIsNotC", {Opt("fa"), Opt("c"), unset, unset}, Title::Persian},
        Case{"CPrefixWithoutDotIsNotC", {Opt("fa"), Opt("Cfa"), unset, unset}, Title::Persian},
        Case{"LanguageFirstItemFa", {Opt("fa:en"), unset, unset, Opt("en_US.UTF-8")}, Title::Persian},
        Case{"LanguageFirstItemEn", {Opt("en:fa"), unset, unset, Opt("fa_IR")}, Title::English},
        Case{"LanguageAloneNeverPersian", {Opt("fa"), unset, unset, unset}, Title::English},
        Case{"LanguageAloneWithBlankLocales", {Opt("fa"), Opt(""), Opt(" "), Opt("\t")}, Title::English},
        Case{"BlankLcAllSkippedForLcMessages", {unset, Opt(" \u3000 "), Opt("fa_IR"), Opt("en_US")}, Title::Persian},
        Case{"LcAllBeatsLcMessagesAndLang", {unset, Opt("en_GB"), Opt("fa_IR"), Opt("fa_IR")}, Title::English},
        Case{"LcMessagesBeatsLang", {unset, unset, Opt("fa"), Opt("en_US")}, Title::Persian},
        Case{"LanguageOfColonsAndBlanksFallsBackToL", {Opt(" : :\t:"), unset, unset, Opt("fa_IR")}, Title::Persian},
        Case{"LanguageBlankItemsSkipped", {Opt(": :fa:en"), unset, unset, Opt("en_US")}, Title::Persian},
        Case{"LanguageItemTrimmed", {Opt(" fa :en"), unset, unset, Opt("de_DE")}, Title::Persian},
        Case{"LanguageBlankUsesL", {Opt("  "), unset, unset, Opt("fa_IR")}, Title::Persian},
        Case{"OtherPersianTags", {Opt("pes"), unset, unset, Opt("en")}, Title::Persian},
        Case{"PrsInLang", {unset, unset, unset, Opt("prs_AF")}, Title::Persian},
        Case{"FarsiIsNotATag", {unset, unset, unset, Opt("farsi")}, Title::English},
        Case{"UpperCaseFa", {unset, unset, unset, Opt("FA_IR")}, Title::Persian},
        Case{"InvalidUtf8LcAllCountsAsUnset", {unset, Opt("\xff"), unset, Opt("fa_IR")}, Title::Persian},
        Case{"InvalidUtf8LanguageCountsAsUnset", {Opt("en\xff"), unset, unset, Opt("fa_IR")}, Title::Persian},
        Case{"InvalidUtf8LangOnly", {Opt("fa"), unset, unset, Opt("fa\xc0")}, Title::English},
        Case{"WhiteSpaceAroundLocaleTrimmed", {unset, unset, unset, Opt("\u00a0fa_IR\u2029")}, Title::Persian}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

TEST(ProductTitleConfigured, BlankEnglishTitleFallsBackToPersian) {
  const LocaleEnvironment english{unset, unset, unset, Opt("en_US.UTF-8")};
  EXPECT_EQ(vexlo::product_title(english, " \u2003\n", "P"), "P");
  EXPECT_EQ(vexlo::product_title(english, "", "P"), "P");
  EXPECT_EQ(vexlo::product_title(english, " E ", "P"), " E ");
}

TEST(ProductTexts, ByteAndCharacterCounts) {
  auto characters = [](std::string_view s) {
    std::size_t n = 0;
    for (unsigned char ch : s) n += (ch & 0xC0) != 0x80;
    return n;
  };
  EXPECT_EQ(vexlo::kPersianProductTitle.size(), 36u);
  EXPECT_EQ(characters(vexlo::kPersianProductTitle), 18u);
  // The zero-width non-joiner sits right after the third letter (three 2-byte letters).
  EXPECT_EQ(vexlo::kPersianProductTitle.substr(6, 3), "\xE2\x80\x8C");
  EXPECT_EQ(vexlo::kDefaultWindowTitle.size(), 10u);
  EXPECT_EQ(characters(vexlo::kDefaultWindowTitle), 5u);
  EXPECT_EQ(vexlo::kEnglishProductTitle, "Dravik Workbench");
}

}  // namespace
