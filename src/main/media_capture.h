#pragma once
// Camera, microphone and WebRTC for the panel page: both are off in a new WebKit web view.
typedef struct _WebKitWebView WebKitWebView;

namespace vexlo {

// Main thread. Turns on enable-webrtc, then enable-media-stream, in the web view's settings;
// nothing else is changed. Who may then use them is the permission policy's decision.
void enable_media_capture(WebKitWebView* view);

}  // namespace vexlo
