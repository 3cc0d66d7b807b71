#include "window/app_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "window/channel_host.h"

namespace shell::detail {
namespace {

void finish_not_found(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const Assets*>(data);
  // Only app://localhost is ours: the scheme's origin counts as local to the access check, so no
  // other host may borrow it.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const bool ours = uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0;
  std::string path = uri ? g_uri_get_path(uri) : "";
  if (uri) g_uri_unref(uri);
  if (!ours) return finish_not_found(request);
  if (path.empty() || path == "/") path = "/index.html";

  auto bytes = assets->get(path);
  if (!bytes) return finish_not_found(request);
  auto* owned = new std::vector<std::uint8_t>(std::move(*bytes));
  base::GBytesPtr body(g_bytes_new_with_free_func(owned->data(), owned->size(),
                                            [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); },
                                            owned));
  auto stream = base::ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
  auto response = base::ObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), Assets::content_type(path));
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const Assets& assets) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, new Assets(assets),
                                         [](gpointer p) { delete static_cast<Assets*>(p); });
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        scheme.c_str());
}

}  // namespace shell::detail
