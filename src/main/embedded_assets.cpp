#include "main/embedded_assets.h"

#include "dist-stub/placeholder_page.h"

namespace vexlo {

shell::Assets embedded_assets() { return shell::Assets({{"/index.html", dist_stub::placeholder_page_br()}}); }

}  // namespace vexlo
