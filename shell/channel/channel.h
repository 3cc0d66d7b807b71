#pragma once
// What the window layer needs of the command channel: its scheme, installed on the web context,
// and the delivery of events to the pages that listen. Main thread only.
#include <string>
#include <string_view>

#include "window/channel_host.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace shell::detail {

// Pages POST to vexlo-shell://command/<command>.
inline constexpr std::string_view kChannelScheme = "vexlo-shell";

// Called once, right after the web context exists and before any web view is made: registers the
// command scheme (secure, CORS-enabled) and its handler. `core` lives as long as `context` (the
// context holds it), so the handler may keep a pointer to it.
void install_channel(WebKitWebContext* context, ApplicationCore& core);

// Delivers an event to every page that listens for it.
void deliver_event(ApplicationCore& core, std::string_view event, const std::string& payload_json);

}  // namespace shell::detail
