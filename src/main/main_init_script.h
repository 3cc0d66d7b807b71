#pragma once
// The one initialization script of the window `main`: two globals that tell the page where "the
// panel" is and which language to boot in, then the desktop bridge and scope guard.
#include <string>
#include <string_view>

namespace vexlo {

// Any thread; pure. "window.__VX_PANEL_URL=<literal>;\nwindow.__VX_BOOT_LANG=<literal>;\n" followed
// by `page_script` verbatim. The panel address is always the start address, never the address
// the window first loads (a sign-in hand-off address is used once and must not stick).
std::string main_init_script(std::string_view start_address, std::string_view boot_language,
                             std::string_view page_script);

// Any thread. The same with the program's injected script.
std::string main_init_script(std::string_view start_address, std::string_view boot_language);

}  // namespace vexlo
