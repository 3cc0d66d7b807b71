#include "main/command_handler.h"

#include <exception>
#include <memory>
#include <string>

#include "main/command_errors.h"
#include "main/command_table.h"
#include "shell/runtime.h"

namespace vexlo {

bool command_handler(shell::CommandCall& invoke) {
  const CommandRow* row = find_command(invoke.command);
  if (row == nullptr) return false;
  if (row->kind == CommandKind::Async) {
    // The runtime's queue holds copyable jobs; the resolver is move-only, so the call travels
    // boxed. Nobody awaits the task: it answers through the resolver.
    auto boxed = std::make_shared<shell::CommandCall>(std::move(invoke));
    shell::Runtime::get().spawn([boxed, body = row->body] { body(*boxed); });
    return true;
  }
  try {
    row->body(invoke);
  } catch (const std::exception& e) {
    if (!invoke.resolver.answered()) invoke.resolver.reject(std::string_view(e.what()));
  } catch (...) {
    if (!invoke.resolver.answered()) invoke.resolver.reject(command_errors::kInternal);
  }
  return true;
}

}  // namespace vexlo
