#include "main/panel_address.h"

#include "build_settings.h"

namespace vexlo {

std::optional<weburl::Url> parse_panel_address() { return weburl::parse(build_settings::kBuiltinPanelAddress); }

}  // namespace vexlo
