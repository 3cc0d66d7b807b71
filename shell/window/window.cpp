#include "shell/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "shell/application.h"
#include "shell/main_thread.h"
#include "window/application_core.h"
#include "window/event_loop.h"
#include "window/channel_host.h"
#include "base/glib_handles.h"
#include "window/website_data_clear.h"
#include "window/window_core.h"

// Last: Xlib's macros (None, Status, True ...) must not reach the declarations above.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace shell {
namespace detail {

void WindowCore::add_listener(std::function<void(const WindowEvent&)> fn) {
  if (!fn) return;
  std::lock_guard lock(listeners_mutex_);
  listeners_.push_back(std::make_shared<std::function<void(const WindowEvent&)>>(std::move(fn)));
}

void WindowCore::emit(WindowEventKind kind) {
  std::vector<std::shared_ptr<std::function<void(const WindowEvent&)>>> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    listeners = listeners_;
  }
  const WindowEvent event{kind};
  for (const auto& listener : listeners) {
    try {
      (*listener)(event);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "shell: a window event handler of `%s` failed: %s\n", label.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "shell: a window event handler of `%s` failed\n", label.c_str());
    }
  }
}

namespace {

constexpr const char* kCoreKey = "shell-window-core";

Error gone(const WindowCore& core) { return Error{"window `" + core.label + "` is gone"}; }

// The signal handlers get the core as a bare pointer: the window itself holds a reference to it
// (object data, released only when the window is finalized, after its handlers are gone).
WindowCore* core_of(gpointer data) { return static_cast<WindowCore*>(data); }

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  core_of(data)->emit(WindowEventKind::Closing);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  core_of(data)->emit(WindowEventKind::Focused);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  core_of(data)->emit(WindowEventKind::Unfocused);
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  WindowCore* core = core_of(data);
  const bool moved = !core->configured || event->x != core->x || event->y != core->y;
  const bool resized = !core->configured || event->width != core->width || event->height != core->height;
  core->configured = true;
  core->x = event->x;
  core->y = event->y;
  core->width = event->width;
  core->height = event->height;
  if (core->window) {
    centring_on_configure(*core, std::pair(event->width, event->height));
    on_compositor_answer(core->window, core->state_exit);
  }
  if (moved) core->emit(WindowEventKind::Moved);
  if (resized) core->emit(WindowEventKind::Resized);
  return FALSE;
}

gboolean on_window_state_event(GtkWidget*, GdkEventWindowState*, gpointer data) {
  WindowCore* core = core_of(data);
  if (core->window) on_compositor_answer(core->window, core->state_exit);
  return FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
  WindowCore* core = core_of(data);
  forget_centring(*core);
  detach_state_exit(core->state_exit);
  core->window = nullptr;
  core->webview = nullptr;
  const std::size_t remaining = core->app->remove_window(core);
  core->emit(WindowEventKind::Destroyed);
  // A normal close of the last window ends the program with success.
  if (remaining == 0) quit_main_loop_now(0);
}

// A page that ends its web process again within this time of being loaded again counts as
// crashing at once; after this many such crashes in a row the window is left as it is, rather
// than loading a page that cannot run in a loop.
constexpr auto kQuickCrash = std::chrono::seconds(10);
constexpr int kQuickCrashLimit = 3;

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  WindowCore* core = core_of(data);
  // Ended on purpose through the API: nothing to bring back.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !core->webview) return;
  const auto now = std::chrono::steady_clock::now();
  const bool quick = core->quick_crashes > 0 && now - core->last_crash_reload < kQuickCrash;
  core->quick_crashes = quick ? core->quick_crashes + 1 : 1;
  if (core->quick_crashes > kQuickCrashLimit) {
    std::fprintf(stderr, "shell: the page of window `%s` ended again right after it was loaded; not loading it again\n",
                 core->label.c_str());
    return;
  }
  std::string address = core->crash_address;
  if (address.empty()) {
    const char* uri = webkit_web_view_get_uri(view);
    address = uri ? uri : "";
  }
  if (address.empty()) return;
  std::fprintf(stderr, "shell: the web process of window `%s` ended (%s); loading %s again\n", core->label.c_str(),
               reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crash", address.c_str());
  core->last_crash_reload = now;
  webkit_web_view_load_uri(view, address.c_str());
  return;
}

bool valid_size(const LogicalSize& size) {
  return std::isfinite(size.width) && std::isfinite(size.height) && size.width >= 1 && size.height >= 1 &&
         size.width <= 1e6 && size.height <= 1e6;
}

int pixels(double logical) { return static_cast<int>(std::lround(logical)); }

std::string page_address(const std::variant<ExternalPage, AppPage>& page) {
  if (const auto* external = std::get_if<ExternalPage>(&page)) return external->url;
  std::string path = std::get<AppPage>(page).path;
  while (!path.empty() && path.front() == '/') path.erase(path.begin());
  return std::string(kAppScheme) + "://localhost/" + path;
}

void add_script(WebKitUserContentManager* manager, const std::string& source, WebKitUserContentInjectedFrames frames) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                    nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

guint32 present_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  // Window managers refuse to raise a window for a request without a real timestamp (focus-stealing
  // prevention), and outside an input event GTK has none to give.
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
  if (native && GDK_IS_X11_WINDOW(native)) return gdk_x11_get_server_time(native);
#else
  (void)window;
#endif
  return GDK_CURRENT_TIME;
}

// Runs `op` on the main thread with the window's core, unless the window is gone.
template <typename T, typename F>
Result<T> on_window(const std::shared_ptr<WindowCore>& core, F op) {
  auto answer = run_on_main([core, op = std::move(op)]() -> Result<T> {
    if (!core->window) return gone(*core);
    return op(*core);
  });
  if (!answer) return answer.error();
  return std::move(answer).value();
}

}  // namespace

Result<Window> create_window(ApplicationCoreImpl& app, WindowOptions options) {
  if (options.label.empty()) return Error{"a window needs a label"};
  if (app.find_window(options.label)) return Error{"a window with label `" + options.label + "` already exists"};
  if (!app.web_context()) return Error{"the application is not started"};
  if (!valid_size(options.inner_size) || (options.min_inner_size && !valid_size(*options.min_inner_size))) {
    return Error{"invalid size for window `" + options.label + "`"};
  }

  auto content = base::ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The global API goes into every frame, so that an embedded frame meets the access check rather
  // than a missing function; the program's own scripts see the top frame only.
  for (const auto& script : app.context().global_api_scripts) {
    add_script(content.get(), script, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  }
  for (const auto& script : options.init_scripts) add_script(content.get(), script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app.web_context(),
                                            "user-content-manager", content.get(), nullptr));
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, options.title.c_str());

  LogicalSize inner = options.inner_size;
  if (options.min_inner_size) {
    inner.width = std::max(inner.width, options.min_inner_size->width);
    inner.height = std::max(inner.height, options.min_inner_size->height);
    GdkGeometry geometry{};
    geometry.min_width = pixels(options.min_inner_size->width);
    geometry.min_height = pixels(options.min_inner_size->height);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_default_size(window, pixels(inner.width), pixels(inner.height));
  gtk_container_add(GTK_CONTAINER(widget), view);
  gtk_widget_show(view);

  auto core = std::make_shared<WindowCore>(options.label, app.shared_from_this());
  core->window = window;
  core->webview = WEBKIT_WEB_VIEW(view);
  core->min_inner = options.min_inner_size;
  if (options.crash_page) core->crash_address = page_address(*options.crash_page);
  g_object_set_data_full(G_OBJECT(widget), kCoreKey, new std::shared_ptr<WindowCore>(core),
                         [](gpointer p) { delete static_cast<std::shared_ptr<WindowCore>*>(p); });
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), core.get());
  g_signal_connect(widget, "focus-in-event", G_CALLBACK(on_focus_in), core.get());
  g_signal_connect(widget, "focus-out-event", G_CALLBACK(on_focus_out), core.get());
  g_signal_connect(widget, "configure-event", G_CALLBACK(on_configure), core.get());
  g_signal_connect(widget, "window-state-event", G_CALLBACK(on_window_state_event), core.get());
  g_signal_connect(widget, "destroy", G_CALLBACK(on_destroy), core.get());
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), core.get());
  app.add_window(core);

  if (options.maximized) gtk_window_maximize(window);
  gtk_window_set_focus_on_map(window, options.focused);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page_address(options.page).c_str());
  if (options.visible) {
    if (options.focused) {
      gtk_window_present(window);
    } else {
      gtk_widget_show(widget);
    }
  }
  return Window(std::move(core));
}

void destroy_all_windows(ApplicationCoreImpl& app) {
  for (const auto& core : app.windows()) {
    if (core->window) gtk_widget_destroy(GTK_WIDGET(core->window));
  }
}

GtkWindow* native_window(const Window& window) {
  const auto& core = WindowAccess::core(window);
  return core ? core->window : nullptr;
}

WebKitWebView* native_webview(const Window& window) {
  const auto& core = WindowAccess::core(window);
  return core ? core->webview : nullptr;
}

}  // namespace detail

using detail::WindowCore;

Window::Window(std::shared_ptr<detail::WindowCore> core) : core_(std::move(core)) {}

const std::string& Window::label() const { return core_->label; }

Result<void> Window::show() const {
  return detail::on_window<void>(core_, [](WindowCore& c) -> Result<void> {
    gtk_widget_show(GTK_WIDGET(c.window));
    return {};
  });
}

Result<void> Window::hide() const {
  return detail::on_window<void>(core_, [](WindowCore& c) -> Result<void> {
    gtk_widget_hide(GTK_WIDGET(c.window));
    return {};
  });
}

Result<void> Window::set_focus() const {
  return detail::on_window<void>(core_, [](WindowCore& c) -> Result<void> {
    gtk_window_present_with_time(c.window, detail::present_time(c.window));
    return {};
  });
}

Result<void> Window::close() const {
  return detail::on_window<void>(core_, [](WindowCore& c) -> Result<void> {
    // Closed here rather than through the window manager's delete request, which GTK delivers
    // later: when close() returns, the window is gone.
    c.emit(WindowEventKind::Closing);
    if (c.window) gtk_widget_destroy(GTK_WIDGET(c.window));
    return {};
  });
}

Result<void> Window::set_size(LogicalSize inner) const {
  if (!detail::valid_size(inner)) return Error{"invalid size for window `" + label() + "`"};
  return detail::on_window<void>(core_, [inner](WindowCore& c) -> Result<void> {
    LogicalSize size = inner;
    if (c.min_inner) {
      size.width = std::max(size.width, c.min_inner->width);
      size.height = std::max(size.height, c.min_inner->height);
    }
    const std::pair requested(detail::pixels(size.width), detail::pixels(size.height));
    // The centring follows a requested size only where the client places its window.
    if (detail::client_places_windows(GTK_WIDGET(c.window))) detail::note_requested_size(c, requested);
    detail::resize_after_state_exit(c.window, c.state_exit, requested.first, requested.second);
    return {};
  });
}

Result<void> Window::unmaximize() const {
  return detail::on_window<void>(core_, [](WindowCore& c) -> Result<void> {
    detail::leave_maximized(c.window, c.state_exit);
    return {};
  });
}

Result<void> Window::maximize() const {
  return detail::on_window<void>(core_, [](WindowCore& c) -> Result<void> {
    detail::drop_state_exit(c.state_exit);
    gtk_window_maximize(c.window);
    return {};
  });
}

Result<void> Window::set_fullscreen(bool on) const {
  return detail::on_window<void>(core_, [on](WindowCore& c) -> Result<void> {
    if (on) {
      detail::drop_state_exit(c.state_exit);
      gtk_window_fullscreen(c.window);
    } else {
      detail::leave_fullscreen(c.window, c.state_exit);
    }
    return {};
  });
}

Result<void> Window::set_decorations(bool on) const {
  return detail::on_window<void>(core_, [on](WindowCore& c) -> Result<void> {
    if (detail::client_places_windows(GTK_WIDGET(c.window))) {
      gtk_window_set_decorated(c.window, on);
      return {};
    }
    detail::set_decorations_keeping_inner_size(c.window, c.state_exit, on);
    return {};
  });
}

Result<void> Window::center() const {
  return detail::on_window<void>(core_, [](WindowCore& c) -> Result<void> {
    // A Wayland compositor places every window itself and tells a client nothing of where; a
    // guess at a position would be a promise the window cannot keep.
    if (!detail::client_places_windows(GTK_WIDGET(c.window))) {
      return Error{"window `" + c.label + "` cannot be centred: the compositor places it"};
    }
    if (!detail::center_window(c)) return Error{"no monitor to centre window `" + c.label + "` on"};
    return {};
  });
}

Result<std::string> Window::url() const {
  return detail::on_window<std::string>(core_, [](WindowCore& c) -> Result<std::string> {
    if (!c.webview) return detail::gone(c);
    const char* uri = webkit_web_view_get_uri(c.webview);
    return std::string(uri ? uri : "");
  });
}

Result<void> Window::navigate(std::string_view url) const {
  if (url.empty()) return Error{"cannot navigate to an empty address"};
  return detail::on_window<void>(core_, [address = std::string(url)](WindowCore& c) -> Result<void> {
    if (!c.webview) return detail::gone(c);
    webkit_web_view_load_uri(c.webview, address.c_str());
    return {};
  });
}

Result<void> Window::clear_all_browsing_data() const {
  auto wait = std::make_shared<detail::ClearWait>();
  auto started = detail::on_window<void>(core_, [wait](WindowCore& c) -> Result<void> {
    if (!c.webview) return detail::gone(c);
    detail::start_clear(c.webview, wait);
    return {};
  });
  if (!started) return started;
  return detail::wait_for_clear(*wait);
}

Result<void> Window::with_native_view(std::function<void(WebKitWebView*)> fn) const {
  if (!fn) return {};
  return detail::on_window<void>(core_, [fn = std::move(fn)](WindowCore& c) -> Result<void> {
    if (!c.webview) return detail::gone(c);
    fn(c.webview);
    return {};
  });
}

void Window::watch_events(std::function<void(const WindowEvent&)> fn) const {
  core_->add_listener(std::move(fn));
}

ApplicationHandle Window::application() const { return ApplicationHandle(core_->app); }

}  // namespace shell
