#pragma once
// Page events: which pages listen for what, and delivery of an event to them. Registrations are
// kept per web view and end when it commits a new document or is destroyed. Main thread only.
#include <cstddef>
#include <string>

#include "channel/core_commands.h"

namespace shell::detail {

// The event family of the shell's commands: "plugin:event|listen", "|unlisten", "|emit", "|emit_to".
void event_listen(ShellCall& call);
void event_unlisten(ShellCall& call);
void event_emit(ShellCall& call);
void event_emit_to(ShellCall& call);

// The origin ("scheme://host[:port]") of a web view's current top-level address, or empty when it
// has none (about:blank, a data: page). Events go to a top frame only when it is the frame that
// registered, so the listener's origin is compared with this.
std::string top_frame_origin(WebKitWebView* view);

// How many registrations the web view holds now; for tests and diagnostics.
std::size_t listener_count(WebKitWebView* view);

}  // namespace shell::detail
