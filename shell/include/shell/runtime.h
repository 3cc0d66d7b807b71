#pragma once
// The async runtime that page commands run on. Tasks go to a small worker pool; jobs that block
// (file locks, the credential store, HTTP) go to a separate, larger blocking pool so that they
// never starve the tasks that await them.
#include <functional>
#include <future>
#include <type_traits>

namespace shell {

class Runtime {
 public:
  // Any thread. The process-wide runtime, created on first use.
  static Runtime& get();

  // Any thread; never blocks. Runs `task` on a worker thread; nobody awaits it. An exception that
  // escapes the task is caught and logged, never propagated.
  void spawn(std::function<void()> task);

  // Any thread; never blocks. Runs `job` on the blocking pool. The future is the await: get() gives
  // the job's result, or rethrows what escaped it (the caller maps that to its join failure).
  template <typename F, typename R = std::invoke_result_t<F>>
  std::future<R> run_blocking(F&& job) {
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(job));
    auto fut = task->get_future();
    push_blocking([task] { (*task)(); });
    return fut;
  }

 private:
  Runtime();
  void push_blocking(std::function<void()> job);
  struct Pools;
  Pools* pools_;
};

}  // namespace shell
