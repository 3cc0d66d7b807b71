/*
 * Builds, runs and tears down a real application for the window tests, and lets a test thread wait
 * for its state. run_app does its work in the start hook: it arms a watchdog, then runs the body
 * there or on a worker thread, while run() holds the main thread until an exit code arrives.
 * eventually polls a condition on the main thread, and loaded is built on it.
 */
#include "tests/shell/window/test_app.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <span>
#include <thread>
#include <vector>

#include "shell/main_thread.h"
#include "window/channel_host.h"

namespace shell_test {
namespace {

// This leaves room for several of the 15-second default waits in one body before the run is ended.
constexpr auto kWatchdog = 90s;

std::span<const std::uint8_t> compressed(const std::string& text) {
  // Kept for the life of the process: the asset table only borrows its bytes.
  static auto* store = new std::vector<std::vector<std::uint8_t>>();
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  // The size goes in as the room available and comes out as the bytes written, hence the resize
  // below.
  std::size_t size = out.size();
  const bool ok = BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  EXPECT_TRUE(ok);
  out.resize(size);
  // Growth of the outer vector moves the inner ones, and a moved vector keeps its buffer, so spans
  // handed out earlier stay valid.
  store->push_back(std::move(out));
  return store->back();
}

}  // namespace

shell::ApplicationContext test_context() {
  shell::ApplicationContext context;
  context.config.product_name = "shell-test";
  context.config.identifier = "test.shell.window";
  context.assets = shell::Assets({{"/index.html", compressed(kIndexPage)}, {"/frame.html", compressed(kFramePage)}});
  context.global_api_scripts = {kAllFramesScript};
  return context;
}

const char* driver_name(Driver driver) { return driver == Driver::MainThread ? "MainThread" : "Worker"; }

int run_app(Driver driver, std::function<void(shell::ApplicationHandle)> body, shell::ApplicationContext context) {
  std::thread worker;
  guint watchdog = 0;
  shell::ApplicationBuilder builder;
  builder.on_start([&](shell::ApplicationHandle& app) -> shell::Result<void> {
    // The timer owns a heap copy of the handle. GLib calls the second lambda to delete it when the
    // source goes away, whether it fired or was removed.
    watchdog = g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(kWatchdog.count()),
        [](gpointer data) -> gboolean {
          ADD_FAILURE() << "the test did not end its app in time";
          (void)static_cast<shell::ApplicationHandle*>(data)->request_exit(99);
          return G_SOURCE_REMOVE;
        },
        new shell::ApplicationHandle(app), [](gpointer data) { delete static_cast<shell::ApplicationHandle*>(data); });
    if (driver == Driver::MainThread) {
      body(app);
      if (::testing::Test::HasFailure()) (void)app.request_exit(98);
    } else {
      // The thread gets copies because the hook returns right after starting it, and app is only a
      // reference there.
      worker = std::thread([body, app] {
        body(app);
        // A body that stopped at a failed assertion has not ended the loop.
        if (::testing::Test::HasFailure()) (void)app.request_exit(98);
      });
    }
    return {};
  });
  auto built = builder.build(std::move(context));
  if (!built) {
    ADD_FAILURE() << built.error().text;
    return -1;
  }
  // Code 99 comes from the watchdog, whose source has then removed itself; the cleanup below
  // removes it only for other codes. The worker is joined before the windows are released, since
  // its body may still be using them.
  const int code = built->run();
  if (worker.joinable()) worker.join();
  // Leave nothing behind for a later test run in the same process.
  if (watchdog && code != 99) g_source_remove(watchdog);
  built->handle().release_windows();
  return code;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (true) {
    // The condition runs on the main thread, where it may touch GTK, but the sleep is on the
    // caller's thread, so the loop keeps working between polls.
    auto held = shell::run_on_main([&] { return condition(); });
    if (held && *held) return true;
    // A refused dispatch ends the wait at once. The deadline is checked after the condition, so
    // even a zero wait tries it once.
    if (!held || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

bool loaded(const shell::Window& window, const std::string& url) {
  return eventually([&] {
    // The view can be null. Not loading is not enough, as that also holds for the previous page,
    // so the address must match exactly, trailing slash included.
    WebKitWebView* view = shell::detail::native_webview(window);
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return view && uri && url == uri && !webkit_web_view_is_loading(view);
  });
}

shell::LogicalSize inner_size(const shell::Window& window) {
  WebKitWebView* view = shell::detail::native_webview(window);
  if (!view) return {};
  return {static_cast<double>(gtk_widget_get_allocated_width(GTK_WIDGET(view))),
          static_cast<double>(gtk_widget_get_allocated_height(GTK_WIDGET(view)))};
}

}  // namespace shell_test
