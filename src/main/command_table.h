#pragma once
// Every page command the program answers, one row each: its name, whether it runs on the calling
// (main) thread or as a task on the async runtime, and its body. Adding a command is adding a row
// in command_table.cpp; the dispatcher has no other list of names.
#include <span>
#include <string_view>

#include "shell/command_call.h"

namespace vexlo {

enum class CommandKind {
  // Runs on the main thread inside the dispatcher and answers before it returns.
  Sync,
  // Moved whole into a task on shell::Runtime; the body answers from a worker thread.
  Async,
};

// A body answers `invoke.resolver` exactly once (a resolver dropped unanswered rejects the call).
// Exceptions must not escape a sync body: it runs inside the shell's C callback.
using CommandBody = void (*)(shell::CommandCall& invoke);

struct CommandRow {
  std::string_view name;
  CommandKind kind;
  CommandBody body;
};

// Any thread; the table is constant.
std::span<const CommandRow> command_table();

// Any thread. The row whose name equals `name` byte for byte (case-sensitive, whole name); null
// when there is none.
const CommandRow* find_command(std::string_view name);

}  // namespace vexlo
