#pragma once
// `vexlo_open_app_window`: opens a panel address in a second, independent instance of the program.
// A new process rather than a new window, so that the second panel has its own main window, its
// own start address and its own sign-in hand-off.
#include <string>
#include <string_view>
#include <variant>

#include "shell/command_call.h"

namespace vexlo {

// Any thread; pure. The address the new instance gets (the parser's serialised form) when `url`
// is https on the built-in panel address's host; otherwise the error text to answer.
struct AppWindowRefusal {
  std::string_view text;
};
std::variant<std::string, AppWindowRefusal> app_window_address(std::string_view url);

// Main thread (sync command). Reads `url`, checks it, starts this program with that one argument
// (no shell, standard streams inherited, not waited for) and answers null.
void open_app_window_command(shell::CommandCall& invoke);

}  // namespace vexlo
