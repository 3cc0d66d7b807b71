#include "tests/scripts/loopback_site.h"

#include <libsoup/soup.h>

namespace scripts_test {

struct LoopbackSite::Impl {
  SoupServer* server = nullptr;
  std::map<std::string, std::string> pages;
  std::vector<std::string>* requests = nullptr;

  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<Impl*>(data);
    GUri* uri = soup_server_message_get_uri(message);
    const char* query = g_uri_get_query(uri);
    try {
      self->requests->push_back(std::string(path) + (query ? std::string("?") + query : ""));
    } catch (...) {
      soup_server_message_set_status(message, SOUP_STATUS_INTERNAL_SERVER_ERROR, nullptr);
      return;
    }
    auto page = self->pages.find(path);
    if (page == self->pages.end()) {
      soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY,
                                     page->second.data(), page->second.size());
  }
};

LoopbackSite::LoopbackSite(std::map<std::string, std::string> pages)
    : impl_(std::make_unique<Impl>()) {
  impl_->pages = std::move(pages);
  impl_->requests = &requests_;
  impl_->server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
  soup_server_add_handler(impl_->server, nullptr, &Impl::handle, impl_.get(), nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(impl_->server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    g_clear_error(&error);
    return;
  }
  GSList* uris = soup_server_get_uris(impl_->server);
  if (uris != nullptr) {
    origin_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
  }
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

LoopbackSite::~LoopbackSite() {
  soup_server_disconnect(impl_->server);
  g_object_unref(impl_->server);
}

}  // namespace scripts_test
