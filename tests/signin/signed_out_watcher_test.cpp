#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "shell/result.h"
#include "signin/signed_out_watcher.h"
#include "store/signout_stamp.h"

namespace {

// A window whose operations answer what the test scripted and record what was asked of them.
struct FakeWindow {
  mutable std::mutex mutex;
  mutable std::vector<std::string> calls;
  bool url_ok = true;
  bool navigate_ok = true;
  mutable int url_reads_left = -1;  // when >= 0: url() fails once this many reads have passed

  shell::Result<std::string> url() const {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back("url");
    if (url_reads_left == 0 || !url_ok) return shell::Error{"the window is gone"};
    if (url_reads_left > 0) --url_reads_left;
    return std::string("https://panel.vexlo.test/app/dravik-lab");
  }
  shell::Result<void> navigate(std::string_view to) const {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back("navigate:" + std::string(to));
    if (!navigate_ok) return shell::Error{"navigation failed"};
    return {};
  }
  shell::Result<void> clear_all_browsing_data() const {
    std::lock_guard<std::mutex> hold(mutex);
    calls.push_back("clear");
    return shell::Error{"clearing failed"};  // ignored by the check either way
  }
  std::vector<std::string> seen_calls() const {
    std::lock_guard<std::mutex> hold(mutex);
    return calls;
  }
};

constexpr const char* kWall = "HTTPS://Panel.Vexlo.Test/app/dravik-lab?standalone=1";
constexpr const char* kWallHref = "https://panel.vexlo.test/app/dravik-lab?standalone=1";
const std::string kLog =
    "[vexlo-signin] signed out elsewhere: clearing this app's cookies and showing the sign-in wall\n";

struct Case {
  const char* name;
  std::int64_t seen;
  std::int64_t stamp;
  const char* wall;
  bool url_ok;
  bool navigate_ok;
  bool keep_watching;
  std::vector<std::string> calls;
  std::int64_t seen_after;
  bool logs;
};

void PrintTo(const Case& row, std::ostream* os) { *os << row.name; }

class CheckStamp : public testing::TestWithParam<Case> {};

TEST_P(CheckStamp, ClearsAndNavigatesOnlyForANewerStamp) {
  const Case& c = GetParam();
  FakeWindow window;
  window.url_ok = c.url_ok;
  window.navigate_ok = c.navigate_ok;
  std::atomic<std::int64_t> seen{c.seen};

  testing::internal::CaptureStderr();
  const bool go_on = signin::check_stamp(window, c.wall, c.stamp, seen);
  const std::string logged = testing::internal::GetCapturedStderr();

  EXPECT_EQ(go_on, c.keep_watching);
  EXPECT_EQ(window.seen_calls(), c.calls);
  EXPECT_EQ(seen.load(), c.seen_after);
  EXPECT_EQ(logged, c.logs ? kLog : "");
}

const std::string kNavigate = std::string("navigate:") + kWallHref;

INSTANTIATE_TEST_SUITE_P(
    Table, CheckStamp,
    testing::Values(
        Case{"EqualStampDoesNothing", 500, 500, kWall, true, true, true, {"url"}, 500, false},
        Case{"OlderStampDoesNothing", 500, 499, kWall, true, true, true, {"url"}, 500, false},
        Case{"DamagedStampReadsAsZero", 0, 0, kWall, true, true, true, {"url"}, 0, false},
        Case{"WindowGoneStopsTheWatch", 500, 500, kWall, false, true, false, {"url"}, 500, false},
        Case{"NewerStampClearsAndShowsTheWall", 500, 501, kWall, true, true, true, {"clear", kNavigate}, 501, true},
        Case{"FailedNavigationStopsTheWatch", 500, 900, kWall, true, false, false, {"clear", kNavigate}, 900, true},
        Case{"UnparsableWallStillClears", 0, 7, "no address", true, true, true, {"clear", "url"}, 7, true},
        Case{"UnparsableWallAndWindowGone", 0, 7, "no address", false, true, false, {"clear", "url"}, 7, true}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// The checks read the stamp file of the sign-in directory that VEXLO_SIGNIN_DIR names.
class StampDir : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlo-watch-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ::setenv("VEXLO_SIGNIN_DIR", dir_.c_str(), 1);
    signin::seen_signed_out_at.exchange(0);
  }
  void TearDown() override {
    ::unsetenv("VEXLO_SIGNIN_DIR");
    std::filesystem::remove_all(dir_);
  }
  void write_stamp_file(const std::string& content) {
    std::ofstream(dir_ / "signed-out-at", std::ios::binary | std::ios::trunc) << content;
  }
  std::filesystem::path dir_;
};

TEST_F(StampDir, FocusRunsTheCheckAndOtherEventsDoNot) {
  write_stamp_file("1700000000123\n");
  FakeWindow window;
  for (auto kind : {shell::WindowEventKind::Unfocused, shell::WindowEventKind::Moved, shell::WindowEventKind::Resized,
                    shell::WindowEventKind::Closing, shell::WindowEventKind::Destroyed}) {
    signin::on_main_window_event(window, kWall, kind);
  }
  EXPECT_TRUE(window.seen_calls().empty());
  EXPECT_EQ(signin::seen_signed_out_at.load(), 0);

  testing::internal::CaptureStderr();
  signin::on_main_window_event(window, kWall, shell::WindowEventKind::Focused);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kLog);
  EXPECT_EQ(window.seen_calls(), (std::vector<std::string>{"clear", kNavigate}));
  EXPECT_EQ(signin::seen_signed_out_at.load(), 1700000000123);

  // The same stamp again: taken over once, so nothing happens a second time.
  signin::on_main_window_event(window, kWall, shell::WindowEventKind::Focused);
  EXPECT_EQ(window.seen_calls(), (std::vector<std::string>{"clear", kNavigate, "url"}));
}

TEST_F(StampDir, DamagedStampFilesNeverTrigger) {
  for (const char* content : {"abc\n", "-\n", "", "99999999999999999999999\n", "17 18\n", "\xff\n"}) {
    write_stamp_file(content);
    FakeWindow window;
    EXPECT_TRUE(signin::check_signed_out_elsewhere(window, kWall)) << content;
    EXPECT_EQ(window.seen_calls(), std::vector<std::string>{"url"}) << content;
  }
}

TEST_F(StampDir, WatchLoopEndsOnceTheWindowIsGone) {
  FakeWindow window;
  window.url_reads_left = 3;
  const auto start = std::chrono::steady_clock::now();
  signin::signed_out_watch_loop(window, kWall, std::chrono::milliseconds(10));
  const auto took = std::chrono::steady_clock::now() - start;
  // Three checks found the window, the fourth did not; each came one interval after the last.
  EXPECT_EQ(window.seen_calls(), (std::vector<std::string>{"url", "url", "url", "url"}));
  EXPECT_GE(took, std::chrono::milliseconds(40));
}

TEST_F(StampDir, WatchLoopShowsTheWallWhenAStampAppears) {
  FakeWindow window;
  window.url_reads_left = 2;
  write_stamp_file("42\n");
  testing::internal::CaptureStderr();
  signin::signed_out_watch_loop(window, kWall, std::chrono::milliseconds(5));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kLog);
  const auto calls = window.seen_calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "clear");
  EXPECT_EQ(calls[1], kNavigate);
}

}  // namespace
