#pragma once
// What the command channel needs of the window layer that hosts it: the application's context
// and handler, the window behind a web view, and the native handles. Implemented by the window
// layer. Main thread only unless a line says otherwise.
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/application.h"
#include "shell/command_call.h"
#include "shell/context.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace shell::detail {

// Scheme of the pages the shell serves from the embedded asset table; their origin is local.
inline constexpr std::string_view kAppScheme = "app";

class ApplicationCore {
 public:
  virtual ~ApplicationCore() = default;
  virtual const ApplicationContext& context() const = 0;  // any thread
  virtual CommandHandler handler() const = 0;             // any thread
  virtual ApplicationHandle handle() = 0;                 // any thread
  // The window whose web view is `view`; none for a web view the shell does not own.
  virtual std::optional<Window> window_for_webview(WebKitWebView* view) = 0;
  // The web views of every open window, for event delivery.
  virtual std::vector<std::pair<Window, WebKitWebView*>> all_webviews() = 0;
};

// Null when the window is gone.
GtkWindow* native_window(const Window& window);
WebKitWebView* native_webview(const Window& window);

}  // namespace shell::detail
