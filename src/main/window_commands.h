#pragma once
// Window commands of the panel page: `vexlo_window_ctl` works on the calling page's own window,
// `vexlo_open_window` opens a further window on the panel's host, or brings an open window of
// the same label to the front.
//
// Threads: both commands run as tasks on the async runtime's workers (the dispatcher spawns them);
// they reach GTK only through the shell's window operations, which post to the event loop and
// wait. The pure helpers may run on any thread. The operation bodies are templates over the
// window and application types so that their order of operations can be tested without a display.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/command_call.h"
#include "shell/result.h"
#include "shell/window.h"

namespace vexlo {

inline constexpr std::string_view kDefaultWindowLabel = "vexlo-game";
inline constexpr std::size_t kMaxWindowLabel = 48;

struct SizeBounds {
  double default_width, min_width, max_width;
  double default_height, min_height, max_height;
};
inline constexpr SizeBounds kWindowCtlSize{1280, 320, 7680, 800, 240, 4320};
inline constexpr SizeBounds kNewWindowSize{1280, 480, 7680, 800, 360, 4320};

// Any thread. A missing value takes the default; a given one is raised to the lower bound, then
// lowered to the upper bound.
shell::LogicalSize clamp_window_size(std::optional<double> width, std::optional<double> height,
                                     const SizeBounds& bounds);

// Any thread. ASCII letters, digits, '_' and '-' of `label`, at most 48; "vexlo-game" when the
// label is absent, empty, or keeps nothing.
std::string sanitize_window_label(const std::optional<std::string>& label);

// Any thread. The page's title when it gave one (an empty one included), else the default title.
std::string default_window_title(const std::optional<std::string>& title);

// Any thread. The one initialization script of a window opened here: the panel address as a
// script string literal, then the injected page script. No boot-language line.
std::string new_window_script(std::string_view panel_href);

enum class WindowOp { Size, Close, Front, Framed, Frameless, Maximize, Fullscreen };
// Any thread. Exact, case-sensitive; none for an unknown op.
std::optional<WindowOp> parse_window_op(std::string_view op);

// Any thread (`window`'s operations are the shell's). Answers the failure of the operation that
// carries the op; the preparatory and finishing steps of "size" and the show of "front" are
// best effort.
template <typename Window>
shell::Result<void> apply_window_op(const Window& window, WindowOp op, std::optional<double> width,
                                    std::optional<double> height) {
  switch (op) {
    case WindowOp::Size: {
      const shell::LogicalSize size = clamp_window_size(width, height, kWindowCtlSize);
      (void)window.set_fullscreen(false);
      (void)window.unmaximize();
      if (auto resized = window.set_size(size); !resized) return resized;
      (void)window.center();
      return {};
    }
    case WindowOp::Close: return window.close();
    case WindowOp::Front:
      (void)window.show();
      return window.set_focus();
    case WindowOp::Framed: return window.set_decorations(true);
    case WindowOp::Frameless: return window.set_decorations(false);
    case WindowOp::Maximize: return window.maximize();
    case WindowOp::Fullscreen: return window.set_fullscreen(true);
  }
  return {};
}

struct OpenWindowRequest {
  std::string url;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<std::string> label;
  std::optional<std::string> title;
};

// Any thread. Reads `url`, `width`, `height`, `label`, `title` in this order; the first failing
// key answers the shell's argument error.
shell::Result<OpenWindowRequest> read_open_window_request(const shell::Args& args);

// Any thread. The checked address to open: https on the built-in panel address's host (ports
// not compared), or the command's error text.
struct PanelTarget {
  std::string url;         // the parsed `url`, serialised
  std::string panel_href;  // the built-in panel address, serialised
};
shell::Result<PanelTarget> check_panel_target(std::string_view url);

// Any thread (`app`'s operations are the shell's).
template <typename Handle>
shell::Result<void> open_window(const Handle& app, const OpenWindowRequest& request) {
  auto target = check_panel_target(request.url);
  if (!target) return target.error();
  const std::string label = sanitize_window_label(request.label);
  if (auto existing = app.find_window(label)) {
    // An open window keeps its address, size and title; it only comes to the front.
    (void)existing->show();
    (void)existing->set_focus();
    return {};
  }
  shell::WindowOptions options;
  options.label = label;
  options.page = shell::ExternalPage{target->url};
  options.title = default_window_title(request.title);
  options.inner_size = clamp_window_size(request.width, request.height, kNewWindowSize);
  options.init_scripts = {new_window_script(target->panel_href)};
  auto created = app.create_window(std::move(options));
  if (!created) return created.error();
  (void)created->set_focus();
  return {};
}

// Task bodies; each answers `invoke` once. Async runtime worker threads.
void window_ctl_command(shell::CommandCall& invoke);
void open_window_command(shell::CommandCall& invoke);

}  // namespace vexlo
