#pragma once
// Permission requests of the main window's pages, answered without ever asking the user: only
// the panel's own host may use the location and the camera and microphone, and no page gets any
// other permission. A page of another host that the main window was led to must not inherit what
// the panel was given.
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebView WebKitWebView;

namespace vexlo {

enum class PermissionKind { Geolocation, UserMedia, Other };

// Any thread; pure. Allow only a geolocation or user-media request whose page address (the web
// view's current address, none when it has none) parses and has a host equal, byte for byte, to
// `allowed_host`. Scheme, port and path of the page do not matter; a sub-domain is another host.
bool permission_allowed(std::optional<std::string_view> page_address, const std::optional<std::string>& allowed_host,
                        PermissionKind kind);

// Main thread. Connects the policy to the web view's "permission-request" signal, ahead of
// WebKit's default handler, which therefore never runs. The connection owns a copy of
// `allowed_host` and frees it when it is disconnected.
void install_permission_policy(WebKitWebView* view, std::optional<std::string> allowed_host);

}  // namespace vexlo
