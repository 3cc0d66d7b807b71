#include "store/store_deadline.h"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace signin {

struct StoreDeadline::State {
  GCancellable* cancellable = g_cancellable_new();
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false;
  std::atomic<bool> passed{false};
  std::thread timer;

  ~State() { g_object_unref(cancellable); }

  void run(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex);
    if (wake.wait_for(lock, limit, [this] { return done; })) return;
    lock.unlock();
    // Cancelling makes libsecret send the prompt's Dismiss from this thread; its reply is
    // dispatched to this thread's default context. A private one keeps it off the program's
    // main loop, and is served here until the operation has ended.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    passed = true;
    g_cancellable_cancel(cancellable);
    lock.lock();
    while (!wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return done; })) {
      lock.unlock();
      while (g_main_context_iteration(context, FALSE)) {
      }
      lock.lock();
    }
    lock.unlock();
    const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < grace) {
      if (!g_main_context_iteration(context, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }
};

StoreDeadline::StoreDeadline(std::chrono::milliseconds limit) : state_(std::make_unique<State>()) {
  State* state = state_.get();
  try {
    state->timer = std::thread([state, limit] { state->run(limit); });
  } catch (const std::system_error&) {
    // No thread to spare: the operation runs as it always did, without a limit.
  }
}

StoreDeadline::~StoreDeadline() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->done = true;
  }
  state_->wake.notify_all();
  if (state_->timer.joinable()) state_->timer.join();
}

GCancellable* StoreDeadline::cancellable() const { return state_->cancellable; }

bool StoreDeadline::passed() const { return state_->passed; }

}  // namespace signin
