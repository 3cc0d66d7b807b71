#include "main/open_app_window.h"

#include "main/command_errors.h"
#include "main/current_exe.h"
#include "main/child_process.h"
#include "main/panel_address.h"
#include "weburl/url.h"

namespace vexlo {

std::variant<std::string, AppWindowRefusal> app_window_address(std::string_view url) {
  const auto panel = parse_panel_address();
  if (!panel) return AppWindowRefusal{command_errors::kNoPanelAddress};
  const auto parsed = weburl::parse(url);
  if (!parsed) return AppWindowRefusal{command_errors::kBadAddress};
  if (parsed->scheme() != "https" || !parsed->has_host() || parsed->hostname() != panel->hostname()) {
    return AppWindowRefusal{command_errors::kForeignHost};
  }
  return parsed->href();
}

void open_app_window_command(shell::CommandCall& invoke) {
  const auto url = invoke.args.required_string("url");
  if (!url) return invoke.resolver.reject(url.error());
  auto address = app_window_address(*url);
  if (const auto* refusal = std::get_if<AppWindowRefusal>(&address)) return invoke.resolver.reject(refusal->text);
  const auto exe = current_exe();
  if (!exe) return invoke.resolver.reject(exe.error());
  if (auto started = spawn_detached(*exe, {std::get<std::string>(address)}); !started) {
    return invoke.resolver.reject(started.error());
  }
  invoke.resolver.resolve(nullptr);
}

}  // namespace vexlo
