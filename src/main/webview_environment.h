#pragma once
// Environment defaults for the web view, which WebKit reads once when it initialises: software
// rendering without the DMA-BUF renderer and without accelerated compositing, which are the
// settings that work on every desktop, including virtual machines and remote displays.

namespace vexlo {

// Main thread, while the process has no other thread and before anything of WebKit or GTK is
// initialised (setenv is not thread-safe). Sets WEBKIT_DISABLE_DMABUF_RENDERER and then
// WEBKIT_DISABLE_COMPOSITING_MODE to "1", each only when absent: a value the user set, even an
// empty one or "0", is kept.
void set_webview_environment_defaults();

}  // namespace vexlo
