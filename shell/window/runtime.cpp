#include "shell/runtime.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <thread>

#include "base/glib_handles.h"

namespace shell {
namespace {

// Blocking jobs wait on file locks, the credential store and HTTP for seconds; enough threads that a
// burst of them never queues behind each other for long.
constexpr int kBlockingThreads = 64;

void run_pooled(gpointer data, gpointer) {
  std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(data));
  try {
    (*job)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shell: a spawned task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "shell: a spawned task failed\n");
  }
}

GThreadPool* make_pool(int threads) {
  GError* raw = nullptr;
  GThreadPool* pool = g_thread_pool_new(run_pooled, nullptr, threads, FALSE, &raw);
  base::GErrorPtr error(raw);
  if (!pool) {
    // Without its pools the runtime cannot keep any promise it makes.
    std::fprintf(stderr, "shell: cannot start the thread pool: %s\n", error ? error->message : "unknown error");
    std::abort();
  }
  return pool;
}

void push(GThreadPool* pool, std::function<void()> job) {
  auto* data = new std::function<void()>(std::move(job));
  GError* raw = nullptr;
  // On failure the job stays queued and runs on the next free thread of the pool.
  if (!g_thread_pool_push(pool, data, &raw)) {
    base::GErrorPtr error(raw);
    std::fprintf(stderr, "shell: cannot start a pool thread: %s\n", error ? error->message : "unknown error");
  }
}

}  // namespace

struct Runtime::Pools {
  GThreadPool* tasks;
  GThreadPool* blocking;
};

Runtime::Runtime() {
  const int workers = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
  pools_ = new Pools{make_pool(workers), make_pool(kBlockingThreads)};
}

Runtime& Runtime::get() {
  // Never destroyed: tasks may still run while the process runs its exit handlers.
  static Runtime* runtime = new Runtime();
  return *runtime;
}

void Runtime::spawn(std::function<void()> task) {
  if (task) push(pools_->tasks, std::move(task));
}

void Runtime::push_blocking(std::function<void()> job) { push(pools_->blocking, std::move(job)); }

}  // namespace shell
