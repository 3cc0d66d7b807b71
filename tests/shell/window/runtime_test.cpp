/*
 * Exercises the runtime's two ways to start work: spawn, which hands nothing back, and
 * run_blocking, whose future carries a value or an exception. Spawned tasks report through a
 * promise of the test's own.
 */
#include "shell/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ShellRuntime, SpawnRunsOnAnotherThreadAndSurvivesATaskThatThrows) {
  auto& runtime = shell::Runtime::get();
  // The throwing task goes first, so the answer of the next one shows that the runtime still takes
  // work.
  runtime.spawn([] { throw std::runtime_error("task failed on purpose"); });
  std::promise<std::thread::id> ran;
  auto ran_on = ran.get_future();
  runtime.spawn([&] { ran.set_value(std::this_thread::get_id()); });
  ASSERT_EQ(ran_on.wait_for(10s), std::future_status::ready);
  EXPECT_NE(ran_on.get(), std::this_thread::get_id());
}

TEST(ShellRuntime, SpawnBlockingAnswersTheValueOrRethrows) {
  struct Row {
    const char* name;
    bool throws;
  };
  for (const Row row : {Row{"value", false}, Row{"exception", true}}) {
    auto future = shell::Runtime::get().run_blocking([throws = row.throws]() -> std::string {
      if (throws) throw std::runtime_error("blocking job failed");
      return "done";
    });
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready) << row.name;
    // The exception is caught by hand so that its text can be checked as well as its type.
    if (row.throws) {
      try {
        (void)future.get();
        ADD_FAILURE() << row.name << ": no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "blocking job failed") << row.name;
      }
    } else {
      EXPECT_EQ(future.get(), "done") << row.name;
    }
  }
}

// Sign-in work blocks for seconds on locks and HTTP; such jobs must run side by side, not one
// after another, and independently of the task workers.
TEST(ShellRuntime, BlockingJobsRunSideBySide) {
  // Each job occupies its thread until all 16 have started. With only 8 threads the count would
  // stop at 8, and those jobs would return false after ten seconds.
  constexpr int kJobs = 16;
  std::mutex mutex;
  std::condition_variable cv;
  int started = 0;
  std::vector<std::future<bool>> jobs;
  for (int i = 0; i < kJobs; ++i) {
    jobs.push_back(shell::Runtime::get().run_blocking([&] {
      std::unique_lock lock(mutex);
      ++started;
      cv.notify_all();
      // Waiting releases the mutex, which lets the other jobs get in and raise the count.
      return cv.wait_for(lock, 10s, [&] { return started == kJobs; });
    }));
  }
  for (auto& job : jobs) EXPECT_TRUE(job.get()) << "a blocking job never saw all the others start";
}

TEST(ShellRuntime, ATaskCanAwaitABlockingJob) {
  std::promise<int> out;
  auto answer = out.get_future();
  // The task holds its worker while get() waits, so the answer comes only if the blocking job
  // finds another thread to run on.
  shell::Runtime::get().spawn([&] { out.set_value(shell::Runtime::get().run_blocking([] { return 42; }).get()); });
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(answer.get(), 42);
}

}  // namespace
