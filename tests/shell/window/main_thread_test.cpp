// Main-thread dispatch without a display: the loop and its queue alone.
#include "shell/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>

#include "window/event_loop.h"

namespace {

using shell::detail::adopt_main_thread;
using shell::detail::quit_main_loop;
using shell::detail::run_main_loop;

enum class Caller { MainThread, Worker };
// GoogleTest finds this overload by argument-dependent lookup and prints the name in its messages
// instead of the raw enum value.
void PrintTo(Caller caller, std::ostream* out) { *out << (caller == Caller::MainThread ? "MainThread" : "Worker"); }

class ShellDispatch : public ::testing::TestWithParam<Caller> {
 protected:
  // This runs on the thread that executes the test body, the same one that later calls
  // run_main_loop.
  void SetUp() override { adopt_main_thread(); }
};

TEST_P(ShellDispatch, RunOnMainRunsOnTheMainThreadAndAnswers) {
  const auto main_id = std::this_thread::get_id();
  std::thread::id ran_on;
  // This turns false only after run_on_main has returned. The job samples it, so reading true
  // there means the caller was still blocked.
  std::atomic<bool> caller_waiting{true};
  bool caller_was_waiting = false;
  std::thread worker;
  // It starts as an error, so a call that never assigns an answer fails the test with "not run".
  shell::Result<std::string> answer = shell::Error{"not run"};

  // Both kinds of caller share this code. The loop is asked to end only after the answer is in,
  // since a worker's call needs the loop running to be served.
  auto call = [&] {
    answer = shell::run_on_main([&] {
      ran_on = std::this_thread::get_id();
      caller_was_waiting = caller_waiting.load();
      return std::string("answered");
    });
    caller_waiting = false;
    (void)quit_main_loop(0);
  };
  // For a worker the callback only starts the thread and returns, which frees the main thread to
  // run the job. Joining in here would deadlock, each side waiting for the other.
  const int code = run_main_loop([&] {
    if (GetParam() == Caller::MainThread) {
      call();
    } else {
      worker = std::thread(call);
    }
  });
  // The loop can end while the worker is still on its last statement, and that thread uses the
  // locals above by reference. In the main-thread case no thread was started and there is nothing
  // to join.
  if (worker.joinable()) worker.join();

  EXPECT_EQ(code, 0);
  EXPECT_EQ(ran_on, main_id);
  EXPECT_TRUE(caller_was_waiting) << "run_on_main returned before its function ran";
  ASSERT_TRUE(answer) << answer.error().text;
  EXPECT_EQ(*answer, "answered");
}

TEST_P(ShellDispatch, IsMainThreadTellsTheThreads) {
  bool on_caller = false;
  std::thread worker;
  const int code = run_main_loop([&] {
    auto ask = [&] {
      on_caller = shell::is_main_thread();
      (void)quit_main_loop(0);
    };
    if (GetParam() == Caller::MainThread) {
      ask();
    } else {
      worker = std::thread(ask);
    }
  });
  if (worker.joinable()) worker.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(on_caller, GetParam() == Caller::MainThread);
}

TEST_P(ShellDispatch, PostedJobsRunLaterInOrderOnTheMainThread) {
  const auto main_id = std::this_thread::get_id();
  // No lock is needed: the jobs append to it on the main thread, and the marker is added only when
  // the poster is the main thread too.
  std::string order;
  bool all_on_main = true;
  std::thread worker;
  const int code = run_main_loop([&] {
    auto post = [&] {
      for (char c : std::string("abc")) {
        ASSERT_TRUE(shell::post_to_main([&, c] {
          order += c;
          all_on_main = all_on_main && std::this_thread::get_id() == main_id;
        }));
      }
      // Posting never runs the job inline, not even from the main thread.
      if (GetParam() == Caller::MainThread) order += '|';
      // The exit request is posted as a job so that it queues behind a, b and c. Calling
      // quit_main_loop directly on the main thread would end the loop ahead of them.
      ASSERT_TRUE(shell::post_to_main([] { (void)quit_main_loop(0); }));
    };
    if (GetParam() == Caller::MainThread) {
      post();
    } else {
      worker = std::thread(post);
    }
  });
  if (worker.joinable()) worker.join();
  EXPECT_EQ(code, 0);
  // From the main thread the marker is appended before the callback returns and the jobs follow,
  // giving "|abc". A worker adds no marker.
  EXPECT_EQ(order, GetParam() == Caller::MainThread ? "|abc" : "abc");
  EXPECT_TRUE(all_on_main);
}

INSTANTIATE_TEST_SUITE_P(Callers, ShellDispatch, ::testing::Values(Caller::MainThread, Caller::Worker),
                         [](const auto& row) { return std::string(row.param == Caller::MainThread ? "MainThread" : "Worker"); });

TEST(ShellLoop, PostAfterTheLoopEndedFailsAndNeverRunsTheJob) {
  adopt_main_thread();
  ASSERT_EQ(run_main_loop([] { (void)quit_main_loop(0); }), 0);

  // The token traces the job's lifetime. It is moved into the thread and then into the job, so
  // once the job is destroyed no owner is left and the weak pointer expires.
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watch = token;
  bool ran = false;
  std::thread([&, token = std::move(token)]() mutable {
    auto posted = shell::post_to_main([&ran, token = std::move(token)] { ran = true; });
    ASSERT_FALSE(posted);
    EXPECT_EQ(posted.error().text, "the event loop is gone");
    auto waited = shell::run_on_main([] { return 1; });
    ASSERT_FALSE(waited) << "run_on_main answered after the loop ended";
    EXPECT_EQ(waited.error().text, "the event loop is gone");
  }).join();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired()) << "the refused job was kept";
}

TEST(ShellLoop, JobsStillQueuedWhenTheLoopEndsAreDroppedUnrun) {
  adopt_main_thread();
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watch = token;
  bool ran = false;
  const int code = run_main_loop([&] {
    // The move makes the queued job the token's only owner, so the expiry checked below shows that
    // the job was destroyed and not merely skipped.
    ASSERT_TRUE(shell::post_to_main([&ran, token = std::move(token)] { ran = true; }));
    (void)quit_main_loop(6);  // on the main thread: at once, ahead of the queue
  });
  EXPECT_EQ(code, 6);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(watch.expired()) << "a dropped job was not released";
}

TEST(ShellLoop, JobsQueuedBehindAnExitRequestDoNotRun) {
  adopt_main_thread();
  bool ran = false;
  const int code = run_main_loop([&] {
    // Both land in the same batch of the queue: the exit request first.
    ASSERT_TRUE(shell::post_to_main([] { (void)quit_main_loop(8); }));
    // Here the exit request is itself a job, so the queue is already being worked through when it
    // takes effect; this second job must still be held back.
    ASSERT_TRUE(shell::post_to_main([&] { ran = true; }));
  });
  EXPECT_EQ(code, 8);
  EXPECT_FALSE(ran);
}

// Needs a process whose loop has never run; the death-test machinery gives it a fresh one.
TEST(ShellLoop, TheFirstExitRequestWinsEvenBeforeTheLoopRuns) {
  // The threadsafe style starts the test binary anew for the child. A plain fork would inherit the
  // state left by loops that earlier tests ran.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child asks for 5 and then 7, and exits with what the loop returns, so 5 shows the first
  // request won. It exits with 1 if either request was refused.
  EXPECT_EXIT(
      {
        adopt_main_thread();
        const bool queued = quit_main_loop(5) && quit_main_loop(7);
        std::exit(queued ? run_main_loop() : 1);
      },
      ::testing::ExitedWithCode(5), "");
}

TEST(ShellLoop, AThrowingJobIsLoggedAndTheLoopGoesOn) {
  adopt_main_thread();
  // Only the second job asks for code 4, so getting it shows that the exception from the first did
  // not stop the queue.
  const int code = run_main_loop([] {
    (void)shell::post_to_main([] { throw std::runtime_error("job failed on purpose"); });
    (void)shell::post_to_main([] { (void)quit_main_loop(4); });
  });
  EXPECT_EQ(code, 4);
}

TEST(ShellLoop, TheLoopRunsAgainAfterItEnded) {
  adopt_main_thread();
  ASSERT_EQ(run_main_loop([] { (void)quit_main_loop(1); }), 1);
  bool ran = false;
  // The two runs use different codes, so a code left over from the first run would show up here as
  // 1.
  EXPECT_EQ(run_main_loop([&] {
              ran = true;
              (void)quit_main_loop(2);
            }),
            2);
  EXPECT_TRUE(ran);
}

}  // namespace
