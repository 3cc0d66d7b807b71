/*
 * Runs one pattern against one label per table row and compares the answer with the expected bool.
 * The rows hold the rules a change to the matcher has to keep: the pattern must cover the whole
 * label, letter case counts, and a star, the sole wildcard, takes any run of characters, even an
 * empty one. GoogleTest turns the rows into separate tests, so a broken rule is reported under its
 * row's name.
 */
#include "shell/acl/glob.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct GlobCase {
  const char* name;
  const char* pattern;
  const char* label;
  bool matches;
  // GoogleTest finds this by argument-dependent lookup; without it, a failing row would be printed
  // as the raw bytes of the struct.
  friend void PrintTo(const GlobCase& c, std::ostream* os) { *os << c.name; }
};

class GlobTest : public testing::TestWithParam<GlobCase> {};

TEST_P(GlobTest, Matches) {
  const GlobCase& c = GetParam();
  EXPECT_EQ(shell::acl::Glob(c.pattern).matches(c.label), c.matches) << c.pattern << " vs " << c.label;
}

// Names must be unique and hold only letters, digits and underscores, since they become test
// names. For "*ab" against "aab" the star cannot stay empty: "a" fits, then "b" meets the second
// "a", so the matcher has to retry with the star taking one "a".
INSTANTIATE_TEST_SUITE_P(
    Labels, GlobTest,
    testing::Values(GlobCase{"exact", "main", "main", true},
                    GlobCase{"exact_is_case_sensitive", "main", "Main", false},
                    GlobCase{"exact_refuses_longer", "main", "main2", false},
                    GlobCase{"exact_refuses_shorter", "main", "mai", false},
                    GlobCase{"exact_refuses_empty", "main", "", false},
                    GlobCase{"star_takes_nothing", "vexlo-battle-*", "vexlo-battle-", true},
                    GlobCase{"star_takes_a_run", "vexlo-battle-*", "vexlo-battle-12-b", true},
                    GlobCase{"prefix_is_case_sensitive", "vexlo-battle-*", "Vexlo-battle-1", false},
                    GlobCase{"prefix_must_be_whole", "vexlo-battle-*", "vexlo-battle", false},
                    GlobCase{"prefix_is_anchored", "vexlo-battle-*", "x-vexlo-battle-1", false},
                    GlobCase{"private_bare", "private-*", "private-", true},
                    GlobCase{"private_refuses_without_hyphen", "private-*", "private", false},
                    GlobCase{"default_extra_window_label", "private-*", "vexlo-game", false},
                    GlobCase{"lone_star_takes_empty", "*", "", true},
                    GlobCase{"stars_between", "a*b*c", "aXXbYc", true},
                    GlobCase{"stars_keep_order", "a*b*c", "acb", false},
                    GlobCase{"star_first_backtracks", "*ab", "aab", true},
                    GlobCase{"star_first_anchors_end", "*a", "bab", false},
                    GlobCase{"double_star", "a**", "a", true},
                    GlobCase{"question_mark_is_literal", "a?", "ab", false},
                    GlobCase{"brackets_are_literal", "[ab]", "a", false},
                    GlobCase{"non_ascii_literal", "\xC3\xA9-*", "\xC3\xA9-1", true}),
    [](const testing::TestParamInfo<GlobCase>& row) { return row.param.name; });

}  // namespace
