// Built only when the build trusts a test certificate: the web views accept it for the names it
// lists, and for nothing else.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "build_settings.h"
#include "shell/application.h"
#include "window/channel_host.h"
#include "tests/shell/window/test_app.h"

namespace {

using namespace shell_test;

// A one-page HTTPS server on a loopback port, presenting the test certificate.
class LoopbackTlsServer {
 public:
  LoopbackTlsServer() {
    GError* error = nullptr;
    certificate_ = g_tls_certificate_new_from_files(SHELL_TEST_TLS_DIR "/server.pem", SHELL_TEST_TLS_DIR "/server.key",
                                                    &error);
    if (!certificate_) {
      ADD_FAILURE() << "test certificate: " << (error ? error->message : "?");
      g_clear_error(&error);
      return;
    }
    listener_ = g_socket_listener_new();
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* wanted = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* bound = nullptr;
    if (!g_socket_listener_add_address(listener_, wanted, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr,
                                       &bound, &error)) {
      ADD_FAILURE() << "listen: " << (error ? error->message : "?");
      g_clear_error(&error);
    } else {
      port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
      g_object_unref(bound);
    }
    g_object_unref(wanted);
    g_object_unref(loopback);
    cancel_ = g_cancellable_new();
    thread_ = std::thread([this] { serve(); });
  }

  ~LoopbackTlsServer() {
    if (cancel_) g_cancellable_cancel(cancel_);
    if (thread_.joinable()) thread_.join();
    if (listener_) g_object_unref(listener_);
    if (cancel_) g_object_unref(cancel_);
    if (certificate_) g_object_unref(certificate_);
  }

  int port() const { return port_; }
  int pages_served() const { return served_.load(); }
  // Handshakes that did not complete: the client turned the certificate down.
  int handshakes_refused() const { return refused_.load(); }

 private:
  void serve() {
    while (!g_cancellable_is_cancelled(cancel_)) {
      GSocketConnection* connection = g_socket_listener_accept(listener_, nullptr, cancel_, nullptr);
      if (!connection) return;
      g_socket_set_timeout(g_socket_connection_get_socket(connection), 5);
      GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), certificate_, nullptr);
      if (tls && g_tls_connection_handshake(G_TLS_CONNECTION(tls), cancel_, nullptr)) {
        answer(tls);
      } else if (tls) {
        ++refused_;
      }
      if (tls) g_object_unref(tls);
      g_object_unref(connection);
    }
  }

  void answer(GIOStream* stream) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const gssize got =
          g_input_stream_read(g_io_stream_get_input_stream(stream), buffer, sizeof buffer, cancel_, nullptr);
      if (got <= 0) return;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string body = "<!doctype html><title>trusted</title>";
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
    if (g_output_stream_write_all(g_io_stream_get_output_stream(stream), response.data(), response.size(), nullptr,
                                  cancel_, nullptr)) {
      ++served_;
    }
    g_io_stream_close(stream, nullptr, nullptr);
  }

  GTlsCertificate* certificate_ = nullptr;
  GSocketListener* listener_ = nullptr;
  GCancellable* cancel_ = nullptr;
  int port_ = 0;
  std::atomic<int> served_{0};
  std::atomic<int> refused_{0};
  std::thread thread_;
};

struct TlsOutcome {
  std::atomic<int> tls_errors{0};
  std::mutex mutex;
  std::vector<std::string> failed;  // the URIs whose load failed, in any way
};

TEST(ShellTestTrust, TheTestCertificateIsTrustedForItsNamesOnly) {
  ASSERT_FALSE(build_settings::kTestTrustCa.empty());
  LoopbackTlsServer server;
  ASSERT_NE(server.port(), 0);
  auto outcome = std::make_shared<TlsOutcome>();
  const int code = run_app(Driver::Worker, [&server, outcome](shell::ApplicationHandle app) {
    shell::WindowOptions o;
    o.label = "tls";
    o.page = shell::AppPage{"index.html"};
    auto window = app.create_window(o);
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(window->with_native_view([outcome](WebKitWebView* view) {
      g_signal_connect(view, "load-failed-with-tls-errors",
                       G_CALLBACK(+[](WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer data) {
                         ++static_cast<TlsOutcome*>(data)->tls_errors;
                         return FALSE;
                       }),
                       outcome.get());
      g_signal_connect(view, "load-failed",
                       G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer data) {
                         auto* seen = static_cast<TlsOutcome*>(data);
                         std::lock_guard lock(seen->mutex);
                         seen->failed.emplace_back(uri ? uri : "");
                         return FALSE;
                       }),
                       outcome.get());
    }));
    // A navigation begun while a fresh window's first page is still loading can be lost by
    // WebKit's process swap; let that page finish first.
    ASSERT_TRUE(loaded(*window, "app://localhost/index.html"));

    // A name the certificate lists.
    const std::string listed = "https://localhost:" + std::to_string(server.port()) + "/";
    ASSERT_TRUE(window->navigate(listed));
    ASSERT_TRUE(loaded(*window, listed));
    auto title = evaluate(*window, "document.title");
    ASSERT_TRUE(title) << title.error().text;
    EXPECT_EQ(*title, "\"trusted\"");
    EXPECT_EQ(outcome->tls_errors.load(), 0);

    // The same server by address: the certificate was trusted for its DNS names, not at large.
    // WebKit reports the refusal as a TLS error or, when it races the handshake's end, as a
    // cancelled load; either way the client turned the certificate down and no page was served.
    const std::string unlisted = "https://127.0.0.1:" + std::to_string(server.port()) + "/";
    const int served_before = server.pages_served();
    const int refused_before = server.handshakes_refused();
    ASSERT_TRUE(window->navigate(unlisted));
    EXPECT_TRUE(eventually([&] {
      std::lock_guard lock(outcome->mutex);
      return std::find(outcome->failed.begin(), outcome->failed.end(), unlisted) != outcome->failed.end();
    })) << "the load of an unlisted host did not fail";
    EXPECT_TRUE(eventually([&] { return server.handshakes_refused() > refused_before; }))
        << "an unlisted host was trusted";
    EXPECT_EQ(server.pages_served(), served_before);
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
