#include "main/boot_language.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

namespace {

using vexlo::LocaleEnvironment;
using Opt = std::optional<std::string>;
const Opt unset = std::nullopt;

struct Case {
  const char* name;
  LocaleEnvironment env;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
  std::string expected;
};

// Test names show the row's name rather than its bytes.
void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class BootLanguage : public testing::TestWithParam<Case> {};

TEST_P(BootLanguage, FromTheLocale) { EXPECT_EQ(vexlo::boot_language(GetParam().env), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Table, BootLanguage,
    testing::Values(
        Case{"NothingSet", {unset, unset, unset, unset}, ""},
        Case{"LanguageIgnored", {Opt("fa"), unset, unset, unset}, ""},
        Case{"LangPersian", {unset, unset, unset, Opt("fa_IR.UTF-8")}, "fa"},
        Case{"OneLetterSkipped", {unset, Opt("C.UTF-8"), unset, Opt("fa_IR.UTF-8")}, "fa"},
        Case{"UpperCaseLowered", {unset, Opt("EN_us"), unset, unset}, "en"},
        Case{"AtModifier", {unset, Opt("de@euro"), unset, unset}, "de"},
        Case{"Hyphen", {unset, unset, Opt("pt-BR"), unset}, "pt"},
        Case{"ThreeLettersSkipped", {unset, Opt("haw_US"), unset, Opt("en_US")}, "en"},
        Case{"PosixSkipped", {unset, Opt("POSIX"), unset, unset}, ""},
        Case{"NotTrimmed", {unset, Opt(" fa"), Opt("fa "), Opt("de")}, "de"},
        Case{"EmptySkipped", {unset, Opt(""), Opt("it_IT"), unset}, "it"},
        Case{"OrderLcAllFirst", {unset, Opt("ru_RU"), Opt("fa_IR"), Opt("en_US")}, "ru"},
        Case{"InvalidUtf8Skipped", {unset, Opt("f\xff"), unset, Opt("es_ES")}, "es"},
        // Two bytes after full case mapping, whatever the input length.
        Case{"TwoByteLetterQualifies", {unset, unset, unset, Opt("\u00C4_X")}, "\u00E4"},
        Case{"KelvinSignsLowerToAscii", {unset, unset, unset, Opt("\u212A\u212A_X")}, "kk"},
        // Simple case mapping would make this "ia"; the full mapping adds U+0307.
        Case{"DottedCapitalIGrowsTooLong", {unset, Opt("\u0130a"), unset, Opt("en")}, "en"},
        Case{"SeparatorFirstGivesEmptyPart", {unset, Opt("_fa"), unset, Opt(".")}, ""}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
