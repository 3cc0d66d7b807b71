/*
 * Fixes the log line format: a prefix, the text with its non-ASCII bytes unchanged, and one line
 * feed, written to standard error.
 */
#include <gtest/gtest.h>

#include <string>

#include "signin/signin_log.h"

namespace {

TEST(SigninLog, OnePrefixedLineOnStandardError) {
  // Must start before the first call, or that line would escape the comparison.
  testing::internal::CaptureStderr();
  signin::signin_log("start: shared session \xE2\x86\x92 ticket hand-off");
  signin::signin_log("forget: no record");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[vexlo-signin] start: shared session \xE2\x86\x92 ticket hand-off\n"
            "[vexlo-signin] forget: no record\n");
}

TEST(SigninLog, LineIsPrefixTextAndOneLineFeed) {
  EXPECT_EQ(signin::signin_log_line(""), "[vexlo-signin] \n");
  EXPECT_EQ(signin::signin_log_line("mint: busy"), "[vexlo-signin] mint: busy\n");
}

}  // namespace
