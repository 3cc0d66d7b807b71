/*
 * Loads the configured certificate file and registers it with the web context once per DNS name it
 * lists; a failed load or an empty list returns an Error before the context is touched.
 */
#include "window/tls_trust.h"

#ifdef VEXLO_SHELL_TEST_TRUST
#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <string>

#include "base/glib_handles.h"
#include "build_settings.h"

namespace shell::detail {

Result<void> trust_test_certificate(WebKitWebContext* context) {
  const std::string path(build_settings::kTestTrustCa);
  GError* raw = nullptr;
  auto certificate = base::ObjectRef<GTlsCertificate>::adopt(g_tls_certificate_new_from_file(path.c_str(), &raw));
  base::GErrorPtr error(raw);
  if (!certificate) {
    return Error{"cannot load the test certificate " + path + ": " + (error ? error->message : "unknown error")};
  }
  base::GPtrArrayPtr names(g_tls_certificate_get_dns_names(certificate.get()));
  // Exceptions are per host: with no names the loop would register nothing, yet start() would
  // carry on as if it had.
  if (!names || names->len == 0) return Error{"the test certificate " + path + " names no host"};
  for (guint i = 0; i < names->len; ++i) {
    auto* name = static_cast<GBytes*>(g_ptr_array_index(names.get(), i));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(name, &size));
    // GBytes carries a length and no promised terminator; the copy supplies the one c_str() needs.
    const std::string host(data, size);
    webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(), host.c_str());
  }
  return {};
}

}  // namespace shell::detail
#endif
