#pragma once
// The handlers of the shell's own page commands ("plugin:<group>|<command>"), keyed by the access
// check's core command rows (acl/core_commands.h), which alone list the names. The channel reaches
// them only after the access check granted the call. Main thread only:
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
  std::string_view group;
  std::string_view command;
  ShellCommandFn run;
};

// Any thread (the table is constant). The handled groups' rows, in core command row order.
std::span<const ShellCommand> shell_command_handlers();
// Any thread. What answers the core command keyed `name` exactly: its handler, or the answer that
// its family is not offered by this shell; null for a name that is no core command row.
ShellCommandFn find_shell_command(std::string_view name);

// The shell's own version ("plugin:app|shell_version"); it changes with the shell's page-visible
// behaviour (commands, channel, global API object), not with the program's version.
inline constexpr std::string_view kShellVersion = "1.0.0";

}  // namespace shell::detail
