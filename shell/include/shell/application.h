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
#include "shell/command_call.h"
#include "shell/json.h"
#include "shell/result.h"
#include "shell/window.h"

namespace shell {

namespace detail { class ApplicationCore; }

// A copyable handle to the running application; every member may be called from any thread.
class ApplicationHandle {
 public:
  explicit ApplicationHandle(std::shared_ptr<detail::ApplicationCore> core);

  std::optional<Window> find_window(std::string_view label) const;
  // Builds and (unless options.visible is false) shows a window. Fails when the label is taken.
  Result<Window> create_window(WindowOptions options) const;

  // Delivers `event` with `payload` (JSON text, passed to the page as data) to every listener of
  // every page of every window.
  Result<void> emit_to_all(std::string_view event, std::string payload_json) const;
  Result<void> emit_to_all(std::string_view event, const Json& payload) const;

  // Asks the event loop to end; run() then returns `code`. Fails when the loop is already gone.
  Result<void> request_exit(int code) const;
  // Releases every window and web view; for a process about to end outside the loop.
  void release_windows() const;

  // Managed state by type. set_state() keeps the first value of a type and answers false for later ones.
  template <typename T>
  bool set_state(std::shared_ptr<T> value) const {
    return set_state_erased(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
  }
  template <typename T>
  std::shared_ptr<T> get_state() const {
    return std::static_pointer_cast<T>(get_state_erased(std::type_index(typeid(T))));
  }

  const ApplicationContext& context() const;

 private:
  bool set_state_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> get_state_erased(std::type_index type) const;
  std::shared_ptr<detail::ApplicationCore> core_;
};

using StartHook = std::function<Result<void>(ApplicationHandle&)>;

class Application {
 public:
  // Main thread. Runs the loop; the start-up hook runs once when it is ready. A failing hook ends
  // the process with "Failed to setup app: " and the failure's text, status 101.
  int run();
  ApplicationHandle handle() const;

  explicit Application(std::shared_ptr<detail::ApplicationCore> core);

 private:
  std::shared_ptr<detail::ApplicationCore> core_;
};

class ApplicationBuilder {
 public:
  ApplicationBuilder& on_command(CommandHandler handler);
  ApplicationBuilder& on_start(StartHook hook);
  // Main thread. Initialises GTK and WebKit; fails with a printable description.
  Result<Application> build(ApplicationContext context);

 private:
  CommandHandler handler_ = nullptr;
  StartHook hook_;
};

}  // namespace shell
