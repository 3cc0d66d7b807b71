#include "main/permission_policy.h"

#include <webkit2/webkit2.h>

#include "weburl/url.h"

namespace vexlo {
namespace {

struct PolicyState {
  std::optional<std::string> allowed_host;
};

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (G_TYPE_CHECK_INSTANCE_TYPE(request, webkit_geolocation_permission_request_get_type())) {
    return PermissionKind::Geolocation;
  }
  if (G_TYPE_CHECK_INSTANCE_TYPE(request, webkit_user_media_permission_request_get_type())) {
    return PermissionKind::UserMedia;
  }
  return PermissionKind::Other;
}

gboolean permission_policy(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
  bool allow = false;
  try {
    const auto* state = static_cast<const PolicyState*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    const std::optional<std::string_view> address = uri ? std::optional<std::string_view>(uri) : std::nullopt;
    allow = permission_allowed(address, state->allowed_host, kind_of(request));
  } catch (...) {
    allow = false;  // nothing may unwind into WebKit; a policy that failed grants nothing
  }
  if (allow) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

void free_permission_policy_state(gpointer data, GClosure* /*closure*/) { delete static_cast<PolicyState*>(data); }

}  // namespace

bool permission_allowed(std::optional<std::string_view> page_address, const std::optional<std::string>& allowed_host,
                        PermissionKind kind) {
  if (!page_address) return false;
  const auto page = weburl::parse(*page_address);
  if (!page || !page->has_host()) return false;
  if (!allowed_host) return false;
  if (page->hostname() != *allowed_host) return false;
  return kind == PermissionKind::Geolocation || kind == PermissionKind::UserMedia;
}

void install_permission_policy(WebKitWebView* view, std::optional<std::string> allowed_host) {
  if (view == nullptr) return;
  auto* state = new PolicyState{std::move(allowed_host)};
  g_signal_connect_data(view, "permission-request", G_CALLBACK(permission_policy), state,
                        free_permission_policy_state, static_cast<GConnectFlags>(0));
}

}  // namespace vexlo
