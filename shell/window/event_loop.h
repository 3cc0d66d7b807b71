#pragma once
// The one main loop of the process and the queue that feeds it (see shell/main_thread.h).
#include <functional>

#include "shell/result.h"

namespace shell::detail {

// Main thread, once, before anything else of the shell runs on it: makes the calling thread the one
// is_main_thread() answers true on.
void adopt_main_thread();

// Main thread. Runs the default main context until quit_main_loop() and answers its code;
// `when_ready` runs once, first, when the loop is ready. Jobs posted before it starts run once it
// runs; jobs still queued when it ends are dropped unrun, and every later post fails until the loop
// runs again.
int run_main_loop(std::function<void()> when_ready = nullptr);

// Any thread; never blocks. Ends the loop with `code`: the first request that reaches the loop wins.
// Fails when the loop has ended.
Result<void> quit_main_loop(int code);

// Main thread. The same, at once, for code already on the main thread (no queue in between).
void quit_main_loop_now(int code);

// Any thread. True while the loop runs.
bool main_loop_running();

}  // namespace shell::detail
