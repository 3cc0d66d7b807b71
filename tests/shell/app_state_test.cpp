// What of the application works without a display: managed state and the build's refusal.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/src/app_core.h"

namespace {

// A handle over a core with an empty context and two null pointers, enough for managed state,
// which is what the tests using it touch.
shell::AppHandle display_free_app() {
  return shell::AppHandle(std::make_shared<shell::detail::AppCoreImpl>(shell::Context{}, nullptr, nullptr));
}

TEST(ShellManagedState, KeepsTheFirstValueOfEachType) {
  const auto app = display_free_app();
  EXPECT_EQ(app.state<int>(), nullptr);
  EXPECT_TRUE(app.manage(std::make_shared<int>(1)));
  // The first int stays: a second registration of the same type returns false, and the value read
  // back below is still 1.
  EXPECT_FALSE(app.manage(std::make_shared<int>(2)));
  EXPECT_TRUE(app.manage(std::make_shared<std::string>("text")));
  ASSERT_NE(app.state<int>(), nullptr);
  EXPECT_EQ(*app.state<int>(), 1);
  EXPECT_EQ(*app.state<std::string>(), "text");
  EXPECT_EQ(app.state<double>(), nullptr);
  EXPECT_FALSE(app.manage(std::shared_ptr<double>())) << "a null value is not kept";
  EXPECT_EQ(app.state<double>(), nullptr);
}

TEST(ShellManagedState, OneOfManyConcurrentRegistrationsWins) {
  // A type local to this test serves as the key, and owner records which thread's value was kept.
  struct Slot {
    int owner;
  };
  const auto app = display_free_app();
  constexpr int kThreads = 8;
  std::atomic<int> winners{0};
  std::atomic<int> winner{-1};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop changes it while earlier threads may still
    // be running; the counters are shared by reference.
    threads.emplace_back([&, i] {
      if (app.manage(std::make_shared<Slot>(Slot{i}))) {
        ++winners;
        winner = i;
      }
    });
  }
  // Joining first makes the counts final and keeps the captured locals alive until the threads
  // have finished with them.
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
  ASSERT_NE(app.state<Slot>(), nullptr);
  EXPECT_EQ(app.state<Slot>()->owner, winner.load());
}

TEST(ShellApp, BuildWithoutADisplayFailsWithADescription) {
  // Clearing both display variables and pinning the X11 backend makes initialisation fail even on
  // a desktop machine. The changes apply to the whole process and are not undone.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  auto built = shell::Builder().build(shell::Context{});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text, "failed to initialise GTK: cannot open display");
}

}  // namespace
