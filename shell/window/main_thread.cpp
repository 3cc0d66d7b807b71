#include "shell/main_thread.h"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "window/event_loop.h"

namespace shell {
namespace {

constexpr const char* kLoopGone = "the event loop is gone";

enum class LoopState { NotStarted, Running, Ended };

// Jobs wait in one queue behind one idle source rather than one source each: at the end of the loop
// the queue can be emptied under the lock, so no job is left attached to a context nobody iterates
// (a waiting run_on_main would otherwise hang for ever).
struct Dispatch {
  std::mutex mutex;
  LoopState state = LoopState::NotStarted;
  std::deque<std::function<void()>> jobs;
  bool wake_pending = false;
};

// Never destroyed: workers may still post while the process runs its exit handlers.
Dispatch& dispatch() {
  static Dispatch* d = new Dispatch;
  return *d;
}

std::atomic<std::thread::id> g_main_thread{};

// Main thread only.
GMainLoop* g_loop = nullptr;
bool g_quitting = false;
int g_exit_code = 0;

void run_job(std::function<void()>& job) noexcept {
  try {
    job();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shell: a job on the main thread failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "shell: a job on the main thread failed\n");
  }
}

gboolean drain(gpointer) {
  std::deque<std::function<void()>> jobs;
  {
    std::lock_guard lock(dispatch().mutex);
    jobs.swap(dispatch().jobs);
    dispatch().wake_pending = false;
  }
  while (!jobs.empty()) {
    if (g_quitting) {
      // The loop is ending: what is left goes back to the queue, which the end of the loop drops.
      std::lock_guard lock(dispatch().mutex);
      while (!jobs.empty()) {
        dispatch().jobs.push_front(std::move(jobs.back()));
        jobs.pop_back();
      }
      break;
    }
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    run_job(job);
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

bool is_main_thread() {
  const std::thread::id main = g_main_thread.load();
  return main != std::thread::id{} && main == std::this_thread::get_id();
}

Result<void> post_to_main(std::function<void()> fn) {
  if (!fn) return {};
  Dispatch& d = dispatch();
  std::lock_guard lock(d.mutex);
  if (d.state == LoopState::Ended) return Error{kLoopGone};
  d.jobs.push_back(std::move(fn));
  if (!d.wake_pending) {
    d.wake_pending = true;
    // An idle source, not g_main_context_invoke: invoke runs the job at once on the calling thread
    // when that thread can acquire the context (before the loop runs, say), which would hand GTK
    // objects to a worker.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, drain, nullptr, nullptr);
    g_source_set_static_name(source, "shell main-thread queue");
    g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  return {};
}

namespace detail {

void adopt_main_thread() { g_main_thread.store(std::this_thread::get_id()); }

int run_main_loop(std::function<void()> when_ready) {
  {
    std::lock_guard lock(dispatch().mutex);
    dispatch().state = LoopState::Running;
    if (when_ready) dispatch().jobs.push_front(std::move(when_ready));
  }
  // Make sure the queue is looked at once the loop runs, whatever was posted before.
  (void)post_to_main([] {});
  g_quitting = false;
  g_exit_code = 0;
  g_loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(g_loop);
  g_main_loop_unref(g_loop);
  g_loop = nullptr;

  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(dispatch().mutex);
    dispatch().state = LoopState::Ended;
    dropped.swap(dispatch().jobs);
  }
  // Destroyed outside the lock: a job's destructor may post (and be refused) in turn.
  dropped.clear();
  return g_exit_code;
}

void quit_main_loop_now(int code) {
  if (g_quitting || !g_loop) return;
  g_quitting = true;
  g_exit_code = code;
  g_main_loop_quit(g_loop);
}

Result<void> quit_main_loop(int code) {
  if (is_main_thread() && g_loop) {
    quit_main_loop_now(code);
    return {};
  }
  return post_to_main([code] { quit_main_loop_now(code); });
}

bool main_loop_running() {
  std::lock_guard lock(dispatch().mutex);
  return dispatch().state == LoopState::Running;
}

}  // namespace detail
}  // namespace shell
