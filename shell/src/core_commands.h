#pragma once
// The shell's own page commands ("plugin:<family>|<name>"), kept as one table of {name, handler}
// rows. The channel reaches them only after the access check granted the call. Main thread only:
// every handler runs inside the ipc scheme callback and reads GTK and WebKit directly.
#include <span>
#include <string_view>

#include "shell/invoke.h"
#include "shell/src/internal.h"

namespace shell::detail {

struct ShellCall {
  AppCore& core;
  Invoke& invoke;
  WebKitWebView* view;  // the calling web view, alive for the duration of the call
};

using ShellCommandFn = void (*)(ShellCall& call);

struct ShellCommand {
  std::string_view name;
  ShellCommandFn run;
};

// Any thread (the table is constant). Every row, in name order.
std::span<const ShellCommand> shell_commands();
// Any thread. The row named `name` exactly, or null.
const ShellCommand* find_shell_command(std::string_view name);

// The version text the shell reports as its own ("plugin:app|tauri_version").
inline constexpr std::string_view kShellVersion = "2.0.0";

}  // namespace shell::detail
