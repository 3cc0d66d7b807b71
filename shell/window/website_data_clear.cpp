#include "window/website_data_clear.h"

#include <chrono>
#include <utility>

#include "shell/main_thread.h"
#include "base/glib_handles.h"

namespace shell::detail {

namespace {

// How long a main-thread caller lets the loop run for the answer, and how long a worker waits
// for it.
constexpr std::chrono::seconds kClearWaitOnMain{5};
constexpr std::chrono::seconds kClearWaitOnWorker{15};

void on_cleared(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::shared_ptr<ClearWait>> wait(static_cast<std::shared_ptr<ClearWait>*>(data));
  GError* raw = nullptr;
  const gboolean ok = webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, &raw);
  base::GErrorPtr error(raw);
  if (ok) {
    (*wait)->finish(std::nullopt);
  } else {
    (*wait)->finish(std::string("cannot clear the website data: ") + (error ? error->message : "unknown error"));
  }
}

// Main thread. Lets the loop run until the clear answers, or the time is up.
void iterate_until_cleared(ClearWait& wait) {
  bool expired = false;
  const guint timer = g_timeout_add(
      static_cast<guint>(std::chrono::duration_cast<std::chrono::milliseconds>(kClearWaitOnMain).count()),
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!wait.is_done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
}

}  // namespace

void ClearWait::finish(std::optional<std::string> why) {
  {
    std::lock_guard lock(mutex);
    done = true;
    failure = std::move(why);
  }
  cv.notify_all();
}

bool ClearWait::is_done() {
  std::lock_guard lock(mutex);
  return done;
}

Result<void> ClearWait::outcome() {
  std::lock_guard lock(mutex);
  if (!done) return Error{"clearing the website data did not finish in time"};
  if (failure) return Error{*failure};
  return {};
}

void start_clear(WebKitWebView* view, const std::shared_ptr<ClearWait>& wait) {
  WebKitWebsiteDataManager* manager = webkit_web_context_get_website_data_manager(webkit_web_view_get_context(view));
  webkit_website_data_manager_clear(manager, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr, on_cleared,
                                    new std::shared_ptr<ClearWait>(wait));
}

Result<void> wait_for_clear(ClearWait& wait) {
  if (is_main_thread()) {
    // The callback comes through the loop this thread runs: let it run until the answer is in, so
    // that the caller's next step (usually a navigation) follows the clear.
    iterate_until_cleared(wait);
  } else {
    std::unique_lock lock(wait.mutex);
    wait.cv.wait_for(lock, kClearWaitOnWorker, [&] { return wait.done; });
  }
  return wait.outcome();
}

}  // namespace shell::detail
