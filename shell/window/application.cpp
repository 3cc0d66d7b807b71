#include "shell/application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include "shell/main_thread.h"
#include "window/application_core.h"
#include "window/event_loop.h"
#include "channel/channel.h"
#include "window/window_core.h"

namespace shell {
namespace detail {

bool ManagedState::set_state(std::type_index type, std::shared_ptr<void> value) {
  if (!value) return false;
  std::lock_guard lock(mutex_);
  return values_.emplace(type, std::move(value)).second;
}

std::shared_ptr<void> ManagedState::get(std::type_index type) const {
  std::lock_guard lock(mutex_);
  const auto it = values_.find(type);
  return it == values_.end() ? nullptr : it->second;
}

ApplicationCoreImpl::ApplicationCoreImpl(ApplicationContext context, CommandHandler command_handler, StartHook hook)
    : context_(std::move(context)), handler_(command_handler), hook_(std::move(hook)) {}

ApplicationCoreImpl::~ApplicationCoreImpl() = default;

ApplicationHandle ApplicationCoreImpl::handle() { return ApplicationHandle(shared_from_this()); }

StartHook ApplicationCoreImpl::take_setup_hook() { return std::exchange(hook_, nullptr); }

std::shared_ptr<WindowCore> ApplicationCoreImpl::find_window(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

void ApplicationCoreImpl::add_window(std::shared_ptr<WindowCore> window) {
  std::lock_guard lock(windows_mutex_);
  std::string label = window->label;
  windows_.emplace(std::move(label), std::move(window));
}

std::size_t ApplicationCoreImpl::remove_window(const WindowCore* window) {
  std::lock_guard lock(windows_mutex_);
  const auto it = windows_.find(window->label);
  if (it != windows_.end() && it->second.get() == window) windows_.erase(it);
  return windows_.size();
}

std::vector<std::shared_ptr<WindowCore>> ApplicationCoreImpl::windows() const {
  std::lock_guard lock(windows_mutex_);
  std::vector<std::shared_ptr<WindowCore>> out;
  out.reserve(windows_.size());
  for (const auto& [label, window] : windows_) out.push_back(window);
  return out;
}

std::optional<Window> ApplicationCoreImpl::window_for_webview(WebKitWebView* view) {
  if (!view) return std::nullopt;
  for (auto& window : windows()) {
    if (window->webview == view) return Window(window);
  }
  return std::nullopt;
}

std::vector<std::pair<Window, WebKitWebView*>> ApplicationCoreImpl::all_webviews() {
  std::vector<std::pair<Window, WebKitWebView*>> out;
  for (auto& window : windows()) {
    if (window->webview) out.emplace_back(Window(window), window->webview);
  }
  return out;
}

}  // namespace detail

namespace {

// Handles are only ever made from the window layer's own core; a core of another kind (a test's
// stand-in) has no windows or state to offer.
detail::ApplicationCoreImpl* impl_of(const std::shared_ptr<detail::ApplicationCore>& core) {
  return dynamic_cast<detail::ApplicationCoreImpl*>(core.get());
}

const Error kNotAnApp{"this handle does not belong to a running application"};

}  // namespace

ApplicationHandle::ApplicationHandle(std::shared_ptr<detail::ApplicationCore> core) : core_(std::move(core)) {}

std::optional<Window> ApplicationHandle::find_window(std::string_view label) const {
  auto* app = impl_of(core_);
  if (!app) return std::nullopt;
  auto window = app->find_window(label);
  if (!window) return std::nullopt;
  return Window(std::move(window));
}

Result<Window> ApplicationHandle::create_window(WindowOptions options) const {
  auto* app = impl_of(core_);
  if (!app) return kNotAnApp;
  auto owner = app->shared_from_this();
  auto answer = run_on_main([owner, options = std::move(options)]() mutable -> Result<Window> {
    return detail::create_window(*owner, std::move(options));
  });
  if (!answer) return answer.error();
  return std::move(answer).value();
}

Result<void> ApplicationHandle::emit_to_all(std::string_view event, std::string payload_json) const {
  auto core = core_;
  if (!core) return kNotAnApp;
  if (is_main_thread()) {
    detail::deliver_event(*core, event, payload_json);
    return {};
  }
  // Emitting never waits: a worker reporting progress must not stall on a busy main thread.
  return post_to_main([core, name = std::string(event), payload = std::move(payload_json)] {
    detail::deliver_event(*core, name, payload);
  });
}

Result<void> ApplicationHandle::emit_to_all(std::string_view event, const Json& payload) const {
  return emit_to_all(event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<void> ApplicationHandle::request_exit(int code) const { return detail::quit_main_loop(code); }

void ApplicationHandle::release_windows() const {
  auto* app = impl_of(core_);
  if (!app) return;
  auto owner = app->shared_from_this();
  // When the loop is gone and this is not the main thread nobody may touch the windows; the
  // process is about to end anyway.
  (void)run_on_main([owner] { detail::destroy_all_windows(*owner); });
}

const ApplicationContext& ApplicationHandle::context() const { return core_->context(); }

bool ApplicationHandle::set_state_erased(std::type_index type, std::shared_ptr<void> value) const {
  auto* app = impl_of(core_);
  return app ? app->managed_state().set_state(type, std::move(value)) : false;
}

std::shared_ptr<void> ApplicationHandle::get_state_erased(std::type_index type) const {
  auto* app = impl_of(core_);
  return app ? app->managed_state().get(type) : nullptr;
}

Application::Application(std::shared_ptr<detail::ApplicationCore> core) : core_(std::move(core)) {}

ApplicationHandle Application::handle() const { return ApplicationHandle(core_); }

int Application::run() {
  if (!is_main_thread()) throw std::logic_error("Application::run must be called on the thread that built the application");
  auto* app = impl_of(core_);
  StartHook hook = app ? app->take_setup_hook() : nullptr;
  std::function<void()> when_ready;
  if (hook) {
    when_ready = [core = core_, hook = std::move(hook)] {
      ApplicationHandle handle(core);
      Result<void> outcome;
      try {
        outcome = hook(handle);
      } catch (const std::exception& e) {
        outcome = Error{e.what()};
      } catch (...) {
        outcome = Error{"the start-up hook threw"};
      }
      if (!outcome) {
        std::fprintf(stderr, "Failed to setup app: %s\n", outcome.error().text.c_str());
        std::fflush(stderr);
        std::exit(101);
      }
    };
  }
  return detail::run_main_loop(std::move(when_ready));
}

ApplicationBuilder& ApplicationBuilder::on_command(CommandHandler handler) {
  handler_ = handler;
  return *this;
}

ApplicationBuilder& ApplicationBuilder::on_start(StartHook hook) {
  hook_ = std::move(hook);
  return *this;
}

Result<Application> ApplicationBuilder::build(ApplicationContext context) {
  if (!gtk_init_check(nullptr, nullptr)) return Error{"failed to initialise GTK: cannot open display"};
  detail::adopt_main_thread();
  auto core = std::make_shared<detail::ApplicationCoreImpl>(std::move(context), handler_, std::move(hook_));
  if (auto started = core->start(); !started) return started.error();
  return Application(core);
}

}  // namespace shell
