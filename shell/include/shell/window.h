#pragma once
// Labelled web-view windows. A `Window` is a cheap, copyable handle: it names a window by
// label and refers to it weakly, so a handle held by another thread never keeps a closed window
// alive and never touches freed GTK objects. Every operation may be called from any thread: it is
// posted to the main thread and the caller waits for the answer (inline on the main thread). When
// the window is gone the operation answers an error whose text says so.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/result.h"

typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class ApplicationHandle;
namespace detail {
struct WindowCore;
struct WindowAccess;
}  // namespace detail

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// An address on the network, opened as it is.
struct ExternalPage {
  std::string url;
};
// A page of the embedded asset table, served on the app-local scheme (its origin counts as local).
struct AppPage {
  std::string path;  // "index.html"
};

struct WindowOptions {
  std::string label;
  std::variant<ExternalPage, AppPage> page = AppPage{"index.html"};
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool maximized = false;
  bool visible = true;
  bool focused = true;
  // Injected at document start into the top frame only, after the shell's own global API script.
  std::vector<std::string> init_scripts;
  // What the window loads when its web process ends unexpectedly (a crash, or the memory limit);
  // none: the address it was showing.
  std::optional<std::variant<ExternalPage, AppPage>> crash_page;
};

enum class WindowEventKind { Focused, Unfocused, Moved, Resized, Closing, Destroyed };
struct WindowEvent {
  WindowEventKind kind;
};

class Window {
 public:
  const std::string& label() const;

  Result<void> show() const;
  Result<void> hide() const;
  Result<void> set_focus() const;
  Result<void> close() const;
  Result<void> set_size(LogicalSize inner) const;  // inner size, logical pixels
  Result<void> unmaximize() const;
  Result<void> maximize() const;
  Result<void> set_fullscreen(bool on) const;
  Result<void> set_decorations(bool on) const;
  Result<void> center() const;  // on the monitor the window is on

  // The web view's current address. An error when the window or its web view is gone.
  Result<std::string> url() const;
  Result<void> navigate(std::string_view url) const;
  // Every type of website data of the web view's data manager, over the whole time span; waits
  // until the data manager reports the clear finished.
  Result<void> clear_all_browsing_data() const;
  // Runs `fn` with the native web view on the main thread and waits for it to return.
  Result<void> with_native_view(std::function<void(WebKitWebView*)> fn) const;

  // Any thread. `fn` runs on the main thread for every event of this window, for as long as the
  // window lives. Exceptions that escape it are caught and logged.
  void watch_events(std::function<void(const WindowEvent&)> fn) const;

  ApplicationHandle application() const;

  explicit Window(std::shared_ptr<detail::WindowCore> core);

 private:
  friend struct detail::WindowAccess;  // the native handles of internal.h
  std::shared_ptr<detail::WindowCore> core_;
};

}  // namespace shell
