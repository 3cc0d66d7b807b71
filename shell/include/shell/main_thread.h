#pragma once
// The GTK main thread owns every GTK and WebKit object. Other threads reach it only through these.
#include <functional>
#include <future>
#include <type_traits>

#include "shell/result.h"

namespace shell {

// Any thread. True on the thread that runs (or will run) the GTK main loop.
bool is_main_thread();

// Any thread; never blocks. Queues `fn` on the main context. Answers an error when the main loop
// has ended and nothing will ever run it (then `fn` is destroyed without running).
Result<void> post_to_main(std::function<void()> fn);

// Any thread. Runs `fn` on the main thread and waits for its result; on the main thread it runs
// inline, so no thread ever waits on itself. Answers an error when the main loop is gone.
template <typename F, typename R = std::invoke_result_t<F>>
Result<std::conditional_t<std::is_void_v<R>, std::monostate, R>> run_on_main(F&& fn) {
  using Out = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  if (is_main_thread()) {
    if constexpr (std::is_void_v<R>) {
      fn();
      return Out{};
    } else {
      return Out(fn());
    }
  }
  auto task = std::make_shared<std::packaged_task<Out()>>([f = std::forward<F>(fn)]() mutable -> Out {
    if constexpr (std::is_void_v<R>) {
      f();
      return Out{};
    } else {
      return f();
    }
  });
  auto fut = task->get_future();
  auto posted = post_to_main([task] { (*task)(); });
  if (!posted) return posted.error();
  try {
    return fut.get();
  } catch (const std::future_error&) {
    // The loop ended with the job still queued: it was destroyed, never run.
    return Error{"the event loop is gone"};
  }
}

}  // namespace shell
