// The one web context of the application and what must exist before its first web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/glib_handles.h"
#include "window/application_core.h"
#include "window/app_scheme.h"
#include "channel/channel.h"
#include "window/tls_trust.h"

namespace shell::detail {
namespace {

// The identifier names a folder of the user's data and cache directories.
bool usable_folder_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

base::ObjectRef<WebKitWebsiteDataManager> make_data_manager(const std::string& identifier) {
  base::GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  base::GCharPtr cache_dir(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  auto manager = base::ObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", data_dir.get(), "base-cache-directory", cache_dir.get(), nullptr));
  // The cookie manager keeps cookies in memory unless told where to store them.
  base::GCharPtr cookies(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                               cookies.get(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return manager;
}

Result<void> set_default_icon(const Icon& icon) {
  const std::uint64_t expected = std::uint64_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected || icon.width > INT32_MAX / 4 ||
      icon.height > INT32_MAX) {
    return Error{"the default window icon is not " + std::to_string(icon.width) + " by " +
                 std::to_string(icon.height) + " RGBA pixels"};
  }
  // A copy: the pixbuf outlives any borrowed buffer.
  base::GBytesPtr pixels(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = base::ObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
      static_cast<int>(icon.width * 4)));
  if (!pixbuf) return Error{"cannot make the default window icon"};
  gtk_window_set_default_icon(pixbuf.get());
  return {};
}

}  // namespace

Result<void> ApplicationCoreImpl::start() {
  if (web_context_) return {};
  if (context_.default_window_icon) {
    if (auto icon = set_default_icon(*context_.default_window_icon); !icon) return icon;
  }
  const std::string& identifier = context_.config.identifier;
  base::ObjectRef<WebKitWebsiteDataManager> manager;
  if (identifier.empty()) {
    // Nowhere to keep a user's data without a name: nothing is written to disk.
    manager = base::ObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
  } else if (usable_folder_name(identifier)) {
    manager = make_data_manager(identifier);
  } else {
    return Error{"the identifier `" + identifier + "` cannot name a folder"};
  }
  web_context_ =
      base::ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
  // The scheme handlers reach this object through a bare pointer, for as long as any web view of
  // the context may still make a request: the context keeps it alive (for the life of the process).
  g_object_set_data_full(G_OBJECT(web_context_.get()), "shell-app-core", new std::shared_ptr<ApplicationCoreImpl>(shared_from_this()),
                         [](gpointer p) { delete static_cast<std::shared_ptr<ApplicationCoreImpl>*>(p); });

  register_app_scheme(web_context_.get(), context_.assets);
#ifdef VEXLO_SHELL_TEST_TRUST
  if (auto trusted = trust_test_certificate(web_context_.get()); !trusted) return trusted;
#endif
  install_channel(web_context_.get(), *this);

  return {};
}

}  // namespace shell::detail
