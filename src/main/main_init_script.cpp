#include "main/main_init_script.h"

#include "main/script_literal.h"
#include "scripts/injected_script.h"

namespace vexlo {

std::string main_init_script(std::string_view start_address, std::string_view boot_language,
                             std::string_view page_script) {
  std::string out = "window.__VX_PANEL_URL=";
  out += js_string_literal(start_address);
  out += ";\nwindow.__VX_BOOT_LANG=";
  out += js_string_literal(boot_language);
  out += ";\n";
  out += page_script;
  return out;
}

std::string main_init_script(std::string_view start_address, std::string_view boot_language) {
  return main_init_script(start_address, boot_language, scripts::injected_script());
}

}  // namespace vexlo
