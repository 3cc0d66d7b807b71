#include "main/media_capture.h"

#include <webkit2/webkit2.h>

namespace vexlo {

void enable_media_capture(WebKitWebView* view) {
  if (view == nullptr) return;
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  if (settings == nullptr) return;
  webkit_settings_set_enable_webrtc(settings, TRUE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
}

}  // namespace vexlo
