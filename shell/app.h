#pragma once
// The application: built once from the context, the command handler and the start-up hook, then
// run on the main thread until an exit request ends the loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "shell/context.h"
#include "shell/invoke.h"
#include "shell/json.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell {

namespace detail { class AppCore; }

// A copyable handle to the running application; every member may be called from any thread.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<detail::AppCore> core);

  std::optional<WebviewWindow> get_webview_window(std::string_view label) const;
  // Builds and (unless options.visible is false) shows a window. Fails when the label is taken.
  Result<WebviewWindow> create_webview_window(WindowOptions options) const;

  // Delivers `event` with `payload` (JSON text, passed to the page as data) to every listener of
  // every page of every window.
  Result<void> emit_all(std::string_view event, std::string payload_json) const;
  Result<void> emit_all(std::string_view event, const Json& payload) const;

  // Asks the event loop to end; run() then returns `code`. Fails when the loop is already gone.
  Result<void> request_exit(int code) const;
  // Releases every window and web view; for a process about to end outside the loop.
  void cleanup_before_exit() const;

  // Managed state by type. manage() keeps the first value of a type and answers false for later ones.
  template <typename T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_erased(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
  }
  template <typename T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(std::type_index(typeid(T))));
  }

  const Context& context() const;

 private:
  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;
  std::shared_ptr<detail::AppCore> core_;
};

using SetupHook = std::function<Result<void>(AppHandle&)>;

class App {
 public:
  // Main thread. Runs the loop; the start-up hook runs once when it is ready. A failing hook ends
  // the process with "Failed to setup app: " and the failure's text, status 101.
  int run();
  AppHandle handle() const;

  explicit App(std::shared_ptr<detail::AppCore> core);

 private:
  std::shared_ptr<detail::AppCore> core_;
};

class Builder {
 public:
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  // Main thread. Initialises GTK and WebKit; fails with a printable description.
  Result<App> build(Context context);

 private:
  CommandHandler handler_ = nullptr;
  SetupHook hook_;
};

}  // namespace shell
