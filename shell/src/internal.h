#pragma once
// What the window layer (app, windows, loop) and the command channel need of each other. Main
// thread only unless a line says otherwise.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/application.h"
#include "shell/context.h"
#include "shell/command_call.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _GtkWindow GtkWindow;

namespace shell::detail {

// Scheme of the pages the shell serves from the embedded asset table; their origin is local.
inline constexpr std::string_view kAppScheme = "app";
// Scheme of the command channel: pages POST to vexlo-shell://command/<command>.
inline constexpr std::string_view kChannelScheme = "vexlo-shell";

// Implemented by the window layer.
class ApplicationCore {
 public:
  virtual ~ApplicationCore() = default;
  virtual const ApplicationContext& context() const = 0;              // any thread
  virtual CommandHandler handler() const = 0;              // any thread
  virtual ApplicationHandle handle() = 0;                          // any thread
  // The window whose web view is `view`; none for a web view the shell does not own.
  virtual std::optional<Window> window_for_webview(WebKitWebView* view) = 0;
  // The web views of every open window, for event delivery.
  virtual std::vector<std::pair<Window, WebKitWebView*>> all_webviews() = 0;
};

// Implemented by the window layer. Main thread only; null when the window is gone.
GtkWindow* native_window(const Window& window);
WebKitWebView* native_webview(const Window& window);

// Implemented by the channel. Called once, on the main thread, right after the web context exists
// and before any web view is made: registers the command scheme (secure, CORS-enabled) and its handler.
// `core` lives as long as `context` (the context holds it), so the handler may keep a pointer to it.
void install_channel(WebKitWebContext* context, ApplicationCore& core);

// Implemented by the channel. Delivers an event to every page that listens for it (main thread).
void deliver_event(ApplicationCore& core, std::string_view event, const std::string& payload_json);

}  // namespace shell::detail
