#pragma once
// Clearing all website data of a web view's context and waiting for the answer.
//
// Re-entrancy: on the main thread the wait RE-ENTERS THE MAIN LOOP (a nested
// g_main_context_iteration loop) for up to 5 s, because the answer arrives through that loop.
// Every other source runs meanwhile: page commands, window events, timers and idle callbacks may
// dispatch inside the caller's call, and a window may be destroyed before the wait returns. A
// main-thread caller must hold no state across it that such a callback could change. On any
// other thread the wait blocks for up to 15 s.
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shell/result.h"

namespace shell::detail {

// The answer of one clear, shared by the clear's callback and the waiting caller. Any thread.
struct ClearWait {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::optional<std::string> failure;

  void finish(std::optional<std::string> why);
  bool is_done();
  Result<void> outcome();
};

// Main thread. Starts clearing all website data of `view`'s context; the answer goes to `wait`.
void start_clear(WebKitWebView* view, const std::shared_ptr<ClearWait>& wait);

// Any thread. Waits for the answer to `wait` (on the main thread by running the loop, see above)
// and answers it, or a time-out error.
Result<void> wait_for_clear(ClearWait& wait);

}  // namespace shell::detail
