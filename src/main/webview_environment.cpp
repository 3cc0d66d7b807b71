#include "main/webview_environment.h"

#include <cstdlib>
#include <initializer_list>

namespace vexlo {

void set_webview_environment_defaults() {
  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
    ::setenv(name, "1", /*overwrite=*/0);
  }
}

}  // namespace vexlo
