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
  // The inner size last asked of GTK, until a configure event shows it applied: GTK keeps
  // reporting the old size until then, and centring right after a resize must use the new one.
  std::optional<std::pair<int, int>> requested_size;
  // What the window manager's frame adds to the inner size, last seen while the window was
  // neither maximized nor fullscreen (the frame shrinks or vanishes in those states).
  std::pair<int, int> frame_extra{0, 0};
  // Set by a centring that had to guess the frame; the next configure event in a plain state,
  // once a requested size has applied, centres again with the real frame.
  bool center_pending = false;
  // The outer size a measured centring placed; for a short while after, a configure event that
  // shows a different one centres again, a few times at most.
  std::optional<std::pair<int, int>> centred_outer;
  std::chrono::steady_clock::time_point recentre_until;
  int recentre_budget = 0;
  int x = 0, y = 0, width = 0, height = 0;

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
