#include "main/window_commands.h"

#include <algorithm>

#include "main/panel_address.h"
#include "main/product_texts.h"
#include "main/script_literal.h"
#include "scripts/injected_script.h"
#include "shell/application.h"
#include "weburl/url.h"

namespace vexlo {

namespace {

double clamp_one(std::optional<double> value, double fallback, double lower, double upper) {
  if (!value) return fallback;
  return std::min(std::max(*value, lower), upper);
}

template <typename T>
bool take(shell::Result<T>& read, shell::Resolver& resolver) {
  if (read) return true;
  resolver.reject(read.error());
  return false;
}

}  // namespace

shell::LogicalSize clamp_window_size(std::optional<double> width, std::optional<double> height,
                                     const SizeBounds& bounds) {
  return {clamp_one(width, bounds.default_width, bounds.min_width, bounds.max_width),
          clamp_one(height, bounds.default_height, bounds.min_height, bounds.max_height)};
}

std::string sanitize_window_label(const std::optional<std::string>& label) {
  std::string kept;
  if (label && !label->empty()) {
    for (const char c : *label) {
      if (kept.size() == kMaxWindowLabel) break;
      const bool allowed =
          (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      if (allowed) kept.push_back(c);
    }
  }
  if (kept.empty()) return std::string(kDefaultWindowLabel);
  return kept;
}

std::string default_window_title(const std::optional<std::string>& title) {
  return title ? *title : std::string(kDefaultWindowTitle);
}

std::string new_window_script(std::string_view panel_href) {
  std::string script = "window.__VX_PANEL_URL=";
  script += js_string_literal(panel_href);
  script += ";\n";
  script += scripts::injected_script();
  return script;
}

std::optional<WindowOp> parse_window_op(std::string_view op) {
  struct Row {
    std::string_view name;
    WindowOp op;
  };
  static constexpr Row kOps[] = {
      {"size", WindowOp::Size},         {"close", WindowOp::Close},         {"front", WindowOp::Front},
      {"framed", WindowOp::Framed},     {"frameless", WindowOp::Frameless}, {"maximize", WindowOp::Maximize},
      {"fullscreen", WindowOp::Fullscreen},
  };
  for (const Row& row : kOps) {
    if (row.name == op) return row.op;
  }
  return std::nullopt;
}

shell::Result<OpenWindowRequest> read_open_window_request(const shell::Args& args) {
  OpenWindowRequest request;
  auto url = args.required_string("url");
  if (!url) return url.error();
  request.url = std::move(*url);
  auto width = args.optional_f64("width");
  if (!width) return width.error();
  request.width = *width;
  auto height = args.optional_f64("height");
  if (!height) return height.error();
  request.height = *height;
  auto label = args.optional_string("label");
  if (!label) return label.error();
  request.label = std::move(*label);
  auto title = args.optional_string("title");
  if (!title) return title.error();
  request.title = std::move(*title);
  return request;
}

shell::Result<PanelTarget> check_panel_target(std::string_view url) {
  const auto panel = parse_panel_address();
  if (!panel) return shell::Error{"vexlo_open_window: no panel address"};
  const auto parsed = weburl::parse(url);
  if (!parsed) return shell::Error{"vexlo_open_window: bad address"};
  if (parsed->scheme() != "https" || !parsed->has_host() || parsed->hostname() != panel->hostname()) {
    return shell::Error{"vexlo_open_window: foreign host refused"};
  }
  return PanelTarget{parsed->href(), panel->href()};
}

void window_ctl_command(shell::CommandCall& invoke) {
  auto window = invoke.calling_window();
  if (!take(window, invoke.resolver)) return;
  auto op = invoke.args.required_string("op");
  if (!take(op, invoke.resolver)) return;
  // Both numbers are read, and must be numbers or null, whatever the op.
  auto width = invoke.args.optional_f64("width");
  if (!take(width, invoke.resolver)) return;
  auto height = invoke.args.optional_f64("height");
  if (!take(height, invoke.resolver)) return;
  const std::optional<WindowOp> parsed = parse_window_op(*op);
  if (!parsed) return invoke.resolver.reject(std::string_view("vexlo_window_ctl: unknown op"));
  if (auto done = apply_window_op(*window, *parsed, *width, *height); !done) {
    return invoke.resolver.reject(done.error());
  }
  invoke.resolver.resolve(nullptr);
}

void open_window_command(shell::CommandCall& invoke) {
  auto window = invoke.calling_window();
  if (!take(window, invoke.resolver)) return;
  const shell::ApplicationHandle app = window->application();
  auto request = read_open_window_request(invoke.args);
  if (!take(request, invoke.resolver)) return;
  if (auto opened = open_window(app, *request); !opened) return invoke.resolver.reject(opened.error());
  invoke.resolver.resolve(nullptr);
}

}  // namespace vexlo
