#pragma once
// The shell's own page commands ("plugin:<family>|<name>"), kept as one table of {name, handler}
// rows. The channel reaches them only after the access check granted the call. Main thread only:
// every handler runs inside the command scheme callback and reads GTK and WebKit directly.
#include <span>
#include <string_view>

#include "shell/command_call.h"
#include "window/channel_host.h"

namespace shell::detail {

struct ShellCall {
  ApplicationCore& core;
  CommandCall& invoke;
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

// The shell's own version ("plugin:app|shell_version"); it changes with the shell's page-visible
// behaviour (commands, channel, global API object), not with the program's version.
inline constexpr std::string_view kShellVersion = "1.0.0";

}  // namespace shell::detail
