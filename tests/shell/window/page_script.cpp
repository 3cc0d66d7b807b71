/*
 * Runs JavaScript in a window's page and blocks the calling thread until the value comes back as
 * JSON text. Both public functions go through wait_for, which starts the script on the native
 * view, and settle, the WebKit callback that fulfils the promise. The promise is shared by the two
 * sides, so an answer arriving after a timeout still finds it alive.
 */
#include "tests/shell/window/page_script.h"

#include <webkit2/webkit2.h>

#include <future>
#include <memory>

namespace shell_test {
namespace {

using Answer = std::promise<shell::Result<std::string>>;

// The completion of either kind of script: hands its value, or its error, to the waiting thread.
template <JSCValue* (*Finish)(WebKitWebView*, GAsyncResult*, GError**)>
void settle(GObject* source, GAsyncResult* result, gpointer data) {
  // Ownership of the heap-allocated pointer is taken first, so each return path below frees it.
  std::unique_ptr<std::shared_ptr<Answer>> answer(static_cast<std::shared_ptr<Answer>*>(data));
  GError* error = nullptr;
  JSCValue* value = Finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    (*answer)->set_value(shell::Error{error ? error->message : "no value"});
    if (error) g_error_free(error);
    return;
  }
  // An undefined value has no JSON form and is answered as the bare word. A string keeps its JSON
  // quotes.
  char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
  (*answer)->set_value(std::string(json ? json : "undefined"));
  g_free(json);
  g_object_unref(value);
}

// `start` begins the script on the main thread with the answer's slot as its callback data.
template <typename Start>
shell::Result<std::string> wait_for(const shell::Window& window, Start start, std::chrono::milliseconds within,
                                    const char* too_late) {
  auto answer = std::make_shared<Answer>();
  auto future = answer->get_future();
  auto started = window.with_native_view([&](WebKitWebView* view) { start(view, new std::shared_ptr<Answer>(answer)); });
  if (!started) return started.error();
  // Giving up drops only this side's reference; the script is not cancelled, and its callback
  // still settles the promise.
  if (future.wait_for(within) != std::future_status::ready) return shell::Error{too_late};
  return future.get();
}

}  // namespace

shell::Result<std::string> evaluate(const shell::Window& window, const std::string& script) {
  return wait_for(
      window,
      [&](WebKitWebView* view, gpointer slot) {
        // The length of -1 means null-terminated text, and the null world name selects the page's
        // own script world, so its globals are visible.
        webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                            settle<webkit_web_view_evaluate_javascript_finish>, slot);
      },
      std::chrono::seconds(15), "the script did not answer in time");
}

shell::Result<std::string> run_async(const shell::Window& window, const std::string& body,
                                     std::chrono::milliseconds within) {
  return wait_for(
      window,
      [&](WebKitWebView* view, gpointer slot) {
        // The text is a function body, so it must return its value: "return 1" answers "1", while
        // "1" alone answers "undefined".
        webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                       settle<webkit_web_view_call_async_javascript_function_finish>,
                                                       slot);
      },
      within, "the page did not answer in time");
}

}  // namespace shell_test
