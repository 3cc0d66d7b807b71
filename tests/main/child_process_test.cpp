#include "main/child_process.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

#include "main/current_exe.h"

namespace {

namespace fs = std::filesystem;

bool path_exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec);
}

// Runs the default main context (where the child watch lives) until `done` or the deadline.
template <typename Done>
bool iterate_until(Done done, std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(5000);
  }
  return true;
}

TEST(DetachedProcess, ArgumentsArriveWholeWithoutAShell) {
  const fs::path dir = fs::temp_directory_path() / ("vexlo-spawn-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "args";
  // Characters a shell would act on must reach the program untouched.
  const std::string tricky = "https://panel.vexlo.test/a?b=1&c=$(touch " + (dir / "pwned").string() + ");'\"`x` *";
  auto pid = vexlo::spawn_detached("/bin/sh", {"-c", "printf '%s' \"$1\" > \"$0\"", out.string(), tricky});
  ASSERT_TRUE(pid) << pid.error().text;
  ASSERT_TRUE(iterate_until([&] { return path_exists(out) && fs::file_size(out) == tricky.size(); }));
  std::ifstream in(out);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), tricky);
  EXPECT_FALSE(path_exists(dir / "pwned"));

  // Once it has ended the child watch reaps it: no zombie is left behind.
  const fs::path proc = "/proc/" + std::to_string(*pid);
  EXPECT_TRUE(iterate_until([&] { return !path_exists(proc); })) << "child " << *pid << " was not reaped";
  fs::remove_all(dir);
}

TEST(DetachedProcess, MissingProgramIsAnError) {
  auto pid = vexlo::spawn_detached("/nonexistent/vexlo-program", {"x"});
  ASSERT_FALSE(pid);
  EXPECT_EQ(pid.error().text, g_strerror(ENOENT));
}

TEST(CurrentExe, IsThisTestBinary) {
  auto exe = vexlo::current_exe();
  ASSERT_TRUE(exe) << exe.error().text;
  EXPECT_TRUE(fs::path(*exe).is_absolute());
  EXPECT_EQ(fs::path(*exe).filename(), "main_tests");
}

}  // namespace
