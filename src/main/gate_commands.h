#pragma once
// Commands by which the panel page says it is ready: the gate shows the main window, ready is a
// no-op acknowledgement. Only the program's own panel page may call them.
#include "shell/command_call.h"

namespace vexlo {

// Main thread (sync command). `vexlo_gate_open` and `vexlo_gate_show`: shows the calling window
// and answers null; rejects "gate: not the application's own page" for any other caller.
void gate_show_command(shell::CommandCall& invoke);

// Main thread (sync command). `vexlo_app_ready`: answers null; rejects
// "ready: not the application's own page" for any other caller.
void app_ready_command(shell::CommandCall& invoke);

}  // namespace vexlo
