// The sign-out stamp file and the wall clock it uses.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "test_process.h"
#include "store/signout_stamp.h"

namespace signin {
namespace {

using signin_test::TempDir;
using signin_test::read_file;
using signin_test::write_file;

struct StampCase {
  const char* name;
  std::string content;
  std::int64_t expected;
};

// The accepted form is optional whitespace, at most one sign, decimal digits and optional
// whitespace, with a value that fits int64. Everything else reads as 0, so a caller cannot tell a
// damaged stamp from a missing one.
TEST(SignoutStamp, ReadsOneSignedDecimalNumber) {
  // Some literals are split because escapes are greedy: "\xa0" directly followed by 42 would be
  // read as one long hex escape, and "\0" followed by 7 as the single octal character \07.
  const StampCase cases[] = {
      {"space, 17, newline", " 17\n", 17},
      {"plus sign", "+5", 5},
      {"minus sign", "-5\n", -5},
      {"lone minus", "-", 0},
      {"lone plus", "+", 0},
      {"letters", "abc", 0},
      {"empty", "", 0},
      {"only whitespace", " \n", 0},
      {"Unicode White_Space around", "\xc2\xa0" "42\xe3\x80\x80", 42},
      {"inner space", "1 2", 0},
      {"hex", "0x10", 0},
      {"two signs", "+-1", 0},
      {"leading zeros", "007", 7},
      {"INT64_MAX", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"one past INT64_MAX", "9223372036854775808", 0},
      {"INT64_MIN", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"one below INT64_MIN", "-9223372036854775809", 0},
      {"not UTF-8", "17\xff", 0},
      {"NUL inside", std::string("1\0" "7", 3), 0},
      {"non-ASCII digit", "\xd9\xa3", 0},
      {"decimal point", "17.0", 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    write_file(dir.path() / "signed-out-at", c.content);
    EXPECT_EQ(read_signed_out_at(dir.path()), c.expected) << c.name;
  }
}

TEST(SignoutStamp, MissingOrUnreadableFileReadsAsZero) {
  TempDir dir;
  EXPECT_EQ(read_signed_out_at(dir.path()), 0);
  EXPECT_EQ(read_signed_out_at(dir.path() / "no-such-dir"), 0);
  std::filesystem::create_directory(dir.path() / "signed-out-at");  // a directory in its place
  EXPECT_EQ(read_signed_out_at(dir.path()), 0);
}

// Neither "a" nor "b" exists beforehand, so the write has to create both levels. The clock
// readings on either side bracket the stamp without assuming an exact time.
TEST(SignoutStamp, WriteCreatesTheDirectoryAndWritesNow) {
  TempDir dir;
  const auto target = dir.path() / "a" / "b";
  const std::int64_t before = now_ms();
  write_signed_out_at(target);
  const std::int64_t after = now_ms();
  const std::string text = read_file(target / "signed-out-at");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const std::int64_t written = std::stoll(text);
  // Formatting the parsed number again must give the same text, which rules out padding, a plus
  // sign or anything after the newline.
  EXPECT_EQ(text, std::to_string(written) + "\n");
  EXPECT_GE(written, before);
  EXPECT_LE(written, after);
}

// Each write must give a larger stamp than the last, even if the clock was set back. With a stamp
// one day ahead (86,400,000 ms), the current time is smaller, so the old value plus one is
// written: ahead + 1, then ahead + 2.
TEST(SignoutStamp, WriteGrowsPastAStampAheadOfTheClock) {
  TempDir dir;
  const std::int64_t ahead = now_ms() + 86'400'000;
  write_file(dir.path() / "signed-out-at", std::to_string(ahead) + "\n");
  write_signed_out_at(dir.path());
  EXPECT_EQ(read_file(dir.path() / "signed-out-at"), std::to_string(ahead + 1) + "\n");
  write_signed_out_at(dir.path());
  EXPECT_EQ(read_signed_out_at(dir.path()), ahead + 2);
}

// Damaged text counts as 0, so the current time wins. The old text is longer than any number, so
// overwriting only its start would leave a tail behind.
TEST(SignoutStamp, WriteReplacesADamagedStampWithNow) {
  TempDir dir;
  write_file(dir.path() / "signed-out-at", "garbage that is longer than any number\n");
  const std::int64_t before = now_ms();
  write_signed_out_at(dir.path());
  EXPECT_GE(read_signed_out_at(dir.path()), before);
  EXPECT_EQ(read_file(dir.path() / "signed-out-at").find("garbage"), std::string::npos);
}

// Adding one to INT64_MAX would be signed overflow, so at the top the stamp stays where it is.
TEST(SignoutStamp, WriteAtTheTopOfTheRangeDoesNotOverflow) {
  TempDir dir;
  write_file(dir.path() / "signed-out-at", "9223372036854775807\n");
  write_signed_out_at(dir.path());
  EXPECT_EQ(read_signed_out_at(dir.path()), std::numeric_limits<std::int64_t>::max());
}

TEST(SignoutStamp, NowMsIsTheRealTimeClockInMilliseconds) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const std::int64_t now = now_ms();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GE(now, before);
  EXPECT_LE(now, after);
}

// The variable is shared by the whole process, and the first check needs it to be untouched by
// earlier tests.
TEST(SignoutStamp, SeenStampStartsAtZeroAndExchanges) {
  EXPECT_EQ(seen_signed_out_at.load(), 0);
  EXPECT_EQ(seen_signed_out_at.exchange(17), 0);
  EXPECT_EQ(seen_signed_out_at.exchange(5), 17);  // an exchange, not a maximum
  EXPECT_EQ(seen_signed_out_at.load(), 5);
  // Puts the initial value back, so that this test passes again when repeated in the same process.
  seen_signed_out_at.exchange(0);
}

}  // namespace
}  // namespace signin
