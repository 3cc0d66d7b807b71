#pragma once
// The program from its first instruction to its exit status.

namespace vexlo {

// Main thread, called by main() before anything else. Never returns: every path ends the process
// (the event loop's code; 101 on a fatal error).
[[noreturn]] void app_main(int argc, char** argv);

}  // namespace vexlo
