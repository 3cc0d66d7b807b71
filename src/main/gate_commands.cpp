#include "main/gate_commands.h"

#include "main/command_errors.h"
#include "main/own_page.h"

namespace vexlo {

void gate_show_command(shell::CommandCall& invoke) {
  const auto window = invoke.calling_window();
  if (!window) return invoke.resolver.reject(window.error());
  if (!is_own_page(*window, invoke.origin)) return invoke.resolver.reject(command_errors::kGateNotOwnPage);
  if (auto shown = window->show(); !shown) return invoke.resolver.reject(shown.error());
  invoke.resolver.resolve(nullptr);
}

void app_ready_command(shell::CommandCall& invoke) {
  const auto window = invoke.calling_window();
  if (!window) return invoke.resolver.reject(window.error());
  if (!is_own_page(*window, invoke.origin)) return invoke.resolver.reject(command_errors::kReadyNotOwnPage);
  invoke.resolver.resolve(nullptr);
}

}  // namespace vexlo
