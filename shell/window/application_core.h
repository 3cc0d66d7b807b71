#pragma once
// The window layer's application object behind every ApplicationHandle.
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/glib_handles.h"
#include "shell/application.h"
#include "window/channel_host.h"

namespace shell::detail {

struct WindowCore;

// Values registered by type. Any thread; one mutex guards the map.
class ManagedState {
 public:
  // Keeps the first non-null value of a type; answers whether `value` was kept.
  bool set_state(std::type_index type, std::shared_ptr<void> value);
  // The value of `type`, or null when none was registered.
  std::shared_ptr<void> get(std::type_index type) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::type_index, std::shared_ptr<void>> values_;
};

// Once started, the web context holds a reference to it: it lives as long as the context, which
// is the life of the process, so that no scheme handler ever reaches a freed core.
class ApplicationCoreImpl final : public ApplicationCore, public std::enable_shared_from_this<ApplicationCoreImpl> {
 public:
  // Any thread. Touches nothing of GTK, so it can be made (and its state used) without a display.
  ApplicationCoreImpl(ApplicationContext context, CommandHandler command_handler, StartHook hook);
  ~ApplicationCoreImpl() override;
  ApplicationCoreImpl(const ApplicationCoreImpl&) = delete;
  ApplicationCoreImpl& operator=(const ApplicationCoreImpl&) = delete;

  const ApplicationContext& context() const override { return context_; }
  CommandHandler handler() const override { return handler_; }
  ApplicationHandle handle() override;
  std::optional<Window> window_for_webview(WebKitWebView* view) override;
  std::vector<std::pair<Window, WebKitWebView*>> all_webviews() override;

  // Main thread, once, with GTK initialised: the web context with its data manager, schemes and
  // channel, and the default window icon; everything that must exist before the first web view.
  Result<void> start();
  // Main thread. Null before start().
  WebKitWebContext* web_context() const { return web_context_.get(); }

  ManagedState& managed_state() { return state_; }
  // Main thread. The start-up hook, handed out once.
  StartHook take_setup_hook();

  // The window registry: written on the main thread only, read from any thread.
  std::shared_ptr<WindowCore> find_window(std::string_view label) const;
  void add_window(std::shared_ptr<WindowCore> window);
  // Answers how many windows remain.
  std::size_t remove_window(const WindowCore* window);
  std::vector<std::shared_ptr<WindowCore>> windows() const;

 private:
  ApplicationContext context_;
  CommandHandler handler_;
  StartHook hook_;
  base::ObjectRef<WebKitWebContext> web_context_;
  ManagedState state_;
  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<WindowCore>, std::less<>> windows_;
};

// Main thread. Builds, registers and (unless options.visible is false) shows a window.
Result<Window> create_window(ApplicationCoreImpl& app, WindowOptions options);
// Main thread. Destroys every window of `app`.
void destroy_all_windows(ApplicationCoreImpl& app);

}  // namespace shell::detail
