// What of the application works without a display: managed state and the build's refusal.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "shell/application.h"
#include "window/application_core.h"

namespace {

// The core gets null for its last two arguments, so a test on this handle has to stay with calls
// that need neither, as the managed state calls do.
shell::ApplicationHandle display_free_app() {
  return shell::ApplicationHandle(std::make_shared<shell::detail::ApplicationCoreImpl>(shell::ApplicationContext{}, nullptr, nullptr));
}

TEST(ShellManagedState, KeepsTheFirstValueOfEachType) {
  const auto app = display_free_app();
  EXPECT_EQ(app.get_state<int>(), nullptr);
  EXPECT_TRUE(app.set_state(std::make_shared<int>(1)));
  // The type alone is the key: the 2 is refused and dropped, so the read below still finds 1,
  // while the string registers under its own type.
  EXPECT_FALSE(app.set_state(std::make_shared<int>(2)));
  EXPECT_TRUE(app.set_state(std::make_shared<std::string>("text")));
  ASSERT_NE(app.get_state<int>(), nullptr);
  EXPECT_EQ(*app.get_state<int>(), 1);
  EXPECT_EQ(*app.get_state<std::string>(), "text");
  EXPECT_EQ(app.get_state<double>(), nullptr);
  EXPECT_FALSE(app.set_state(std::shared_ptr<double>())) << "a null value is not kept";
  EXPECT_EQ(app.get_state<double>(), nullptr);
}

TEST(ShellManagedState, OneOfManyConcurrentRegistrationsWins) {
  struct Slot {
    int owner;
  };
  const auto app = display_free_app();
  constexpr int kThreads = 8;
  // The counter proves that exactly one call succeeded. The index starts at -1, which no owner
  // from 0 to 7 can equal.
  std::atomic<int> winners{0};
  std::atomic<int> winner{-1};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop goes on changing its own while the threads
    // run.
    threads.emplace_back([&, i] {
      if (app.set_state(std::make_shared<Slot>(Slot{i}))) {
        ++winners;
        winner = i;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(winners.load(), 1);
  ASSERT_NE(app.get_state<Slot>(), nullptr);
  // All threads are joined by now, so the index is final and must name the thread whose value was
  // kept.
  EXPECT_EQ(app.get_state<Slot>()->owner, winner.load());
}

TEST(ShellApp, BuildWithoutADisplayFailsWithADescription) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("GDK_BACKEND", "x11", 1);
  auto built = shell::ApplicationBuilder().build(shell::ApplicationContext{});
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().text, "failed to initialise GTK: cannot open display");
}

}  // namespace
