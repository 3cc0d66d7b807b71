// The floor that bench/startup_memory.py measures the program against: one GTK window holding one
// WebKitGTK web view that opens an address, and nothing else (no shell, no scripts, no policies).
//
//   bare_webview URL [CERTIFICATE HOST]
//
// CERTIFICATE (PEM) is trusted for HOST, as the program's test builds trust the fixtures'
// certificate. Like the program, it turns the DMA-BUF renderer and compositing mode off unless
// the environment already says otherwise, so both run the web process the same way, and opens
// maximized, as the program does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s URL [CERTIFICATE HOST]\n", argv[0]);
    return 2;
  }
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 0);
  gtk_init(nullptr, nullptr);

  // A context of its own with persistent data and cache folders, the kind of storage the program
  // has, so that the two differ only by what the program adds around the web view.
  gchar* data_dir = g_build_filename(g_get_user_data_dir(), "bare_webview", nullptr);
  gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), "bare_webview", nullptr);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data_dir,
                                                                      "base-cache-directory", cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  if (argc == 4) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_file(argv[2], &error);
    if (certificate == nullptr) {
      std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[2], error->message);
      g_error_free(error);
      return 1;
    }
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, argv[3]);
    g_object_unref(certificate);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare web view");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
  // Maximized like the program's main window: the window's drawing buffers grow with its area
  // (several MiB on a full-HD screen), so a smaller floor would credit the program with them.
  gtk_window_maximize(GTK_WINDOW(window));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
