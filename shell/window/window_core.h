#pragma once
// What a Window handle refers to.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "window/application_core.h"
#include "window/window_centring.h"
#include "window/state_exit.h"
#include "shell/window.h"

namespace shell::detail {

struct WindowCore {
  WindowCore(std::string window_label, std::shared_ptr<ApplicationCoreImpl> owner)
      : label(std::move(window_label)), app(std::move(owner)) {}

  const std::string label;
  const std::shared_ptr<ApplicationCoreImpl> app;

  // Main thread only. Null from the moment the window is destroyed: a handle checks these before
  // it touches anything, so no operation reaches a destroyed GTK object.
  GtkWindow* window = nullptr;
  WebKitWebView* webview = nullptr;
  std::optional<LogicalSize> min_inner;
  bool configured = false;
  Centring centring;
  // Where a crashed page is loaded again (empty: the address the view was showing), and the
  // guard against a page that crashes again as soon as it is loaded.
  std::string crash_address;
  std::chrono::steady_clock::time_point last_crash_reload;
  int quick_crashes = 0;
  int x = 0, y = 0, width = 0, height = 0;
  // What waits for the compositor to confirm that a state was left (not used under X).
  StateExit state_exit;

  // Any thread.
  void add_listener(std::function<void(const WindowEvent&)> fn);
  // Main thread. Calls every listener; what escapes one is logged.
  void emit(WindowEventKind kind);

 private:
  std::mutex listeners_mutex_;
  std::vector<std::shared_ptr<std::function<void(const WindowEvent&)>>> listeners_;
};

struct WindowAccess {
  static const std::shared_ptr<WindowCore>& core(const Window& window) { return window.core_; }
};

}  // namespace shell::detail
