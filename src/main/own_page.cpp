#include "main/own_page.h"

#include "main/panel_address.h"
#include "weburl/url.h"

namespace vexlo {

bool is_own_page_address(std::string_view window_label, std::string_view current_address) {
  const auto panel = parse_panel_address();
  if (!panel) return false;
  const auto current = weburl::parse(current_address);
  if (!current) return false;
  if (current->scheme() != "https") return false;
  if (current->hostname() != panel->hostname()) return false;
  return window_label == "main";
}

bool is_own_page(const shell::Window& window, std::string_view caller_origin) {
  if (!is_own_page_address(window.label(), caller_origin)) return false;
  const auto address = window.url();
  if (!address) return false;
  return is_own_page_address(window.label(), *address);
}

}  // namespace vexlo
