/*
 * Drives a real WebKitGTK view from test code: it injects a combined script, loads pages and
 * brings script results back as JSON. WebKit works asynchronously, so each load or script call is
 * started and spin_until then turns the default main context until a callback has changed the
 * awaited state. The signal callbacks share Impl with the public methods: the policy handler tells
 * the test's own loads from navigations of the page, and the load handler counts finished loads.
 * They hold a plain pointer to Impl, so they must be disconnected before it is destroyed.
 */
#include "tests/scripts/web_page.h"

#include <webkit2/webkit2.h>

#include <gtk/gtk.h>

#include "base/glib_handles.h"
#include "scripts/injected_script.h"

namespace scripts_test {
namespace {

// One ephemeral context for the whole program: nothing is written to disk, and each web view
// still has a session storage of its own.
WebKitWebContext* shared_context() {
  // Created on first use and kept until the process ends, so every view shares it.
  static WebKitWebContext* context = webkit_web_context_new_ephemeral();
  return context;
}

// JSON string syntax serves as a JavaScript literal, with quotes, backslashes and line breaks
// escaped.
std::string script_literal(const std::string& text) { return nlohmann::json(text).dump(); }

}  // namespace

bool spin_until(const std::function<bool()>& pred, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  GMainContext* context = g_main_context_default();
  // A periodic wake-up makes sure the deadline is seen even when nothing else happens.
  guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Tested before any event is handled, so a condition that already holds returns at once.
  bool met = pred();
  while (!met && std::chrono::steady_clock::now() < end) {
    // TRUE blocks until some source is ready; the tick above limits that to about 20 ms.
    g_main_context_iteration(context, TRUE);
    met = pred();
  }
  // The tick always asks to continue, so it would go on firing if it were not removed.
  g_source_remove(tick);
  return met;
}

struct WebPage::Impl {
  PageOptions options;
  GtkWidget* window = nullptr;  // owns the web view
  WebKitWebView* view = nullptr;
  std::vector<std::string> own_loads;  // addresses the test itself asked for, not yet seen
  std::vector<std::string> navigations;
  int finished = 0;

  // GLib calls this from C code, which a C++ exception must not cross. On an exception the request
  // is refused, and TRUE tells WebKit that the decision was made.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data) {
    try {
      return static_cast<Impl*>(data)->decide(decision, type);
    } catch (...) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }

  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    // FALSE leaves responses to WebKit's default handling. They are not navigation decisions, so
    // the cast below would be wrong for them.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string target = uri ? uri : "";
    // Documents made in the page itself (srcdoc and blank frames, data: addresses) need no network.
    if (target.rfind("about:", 0) == 0 || target.rfind("data:", 0) == 0) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    for (auto it = own_loads.begin(); it != own_loads.end(); ++it) {
      if (*it == target) {
        // One entry pays for one load. If the page later navigates to the same address by itself,
        // no entry is left and the request is recorded.
        own_loads.erase(it);
        webkit_policy_decision_use(decision);
        return TRUE;
      }
    }
    navigations.push_back(target);
    // Requests for a new window are recorded too, but refused even when allow_navigation is set.
    if (options.allow_navigation && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // WebKit also reports a failed load as finished, so the count says that a load ended, not that
    // it succeeded.
    if (event == WEBKIT_LOAD_FINISHED) {
      ++static_cast<Impl*>(data)->finished;
    }
  }
};

WebPage::WebPage(PageOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  const auto content = base::ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // The order matters: set-up, panel address, injected script, closing script. They form one user
  // script, so an uncaught error in an early part keeps the later parts from running.
  std::string source = impl_->options.before + "\n";
  if (impl_->options.panel_url) {
    source += "window.__VX_PANEL_URL=" + script_literal(*impl_->options.panel_url) + ";\n";
  }
  source += std::string(scripts::injected_script());
  source += "\n" + impl_->options.after;
  std::unique_ptr<WebKitUserScript, base::FreeWith<webkit_user_script_unref>> script(webkit_user_script_new(
      source.c_str(),
      impl_->options.all_frames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES
                                : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  // The manager keeps its own reference to the script, so the local handle may release its one
  // afterwards.
  webkit_user_content_manager_add_script(content.get(), script.get());

  impl_->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared_context(),
                                             "user-content-manager", content.get(), nullptr));
  g_signal_connect(impl_->view, "decide-policy", G_CALLBACK(Impl::on_decide_policy), impl_.get());
  g_signal_connect(impl_->view, "load-changed", G_CALLBACK(Impl::on_load_changed), impl_.get());
  impl_->window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(impl_->window), 800, 600);
  // The container takes over the new view's floating reference; destroying the window therefore
  // releases the view as well.
  gtk_container_add(GTK_CONTAINER(impl_->window), GTK_WIDGET(impl_->view));
  gtk_widget_show_all(impl_->window);
}

WebPage::~WebPage() {
  // Comes first, so that tearing down the view cannot call back into Impl.
  g_signal_handlers_disconnect_by_data(impl_->view, impl_.get());
  gtk_widget_destroy(impl_->window);
}

bool WebPage::load_html(const std::string& html, const std::string& base_uri) {
  // Read before the load starts, so loads that finished earlier cannot satisfy the wait.
  const int before = impl_->finished;
  if (!base_uri.empty()) {  // an empty base gives about:blank, which is always let through
    impl_->own_loads.push_back(base_uri);
  }
  webkit_web_view_load_html(impl_->view, html.c_str(), base_uri.c_str());
  return wait_for_loads(before + 1);
}

bool WebPage::load_uri(const std::string& uri) {
  const int before = impl_->finished;
  impl_->own_loads.push_back(uri);
  webkit_web_view_load_uri(impl_->view, uri.c_str());
  return wait_for_loads(before + 1);
}

bool WebPage::wait_for_loads(int count, std::chrono::milliseconds deadline) {
  return spin_until([&] { return impl_->finished >= count; }, deadline);
}

int WebPage::finished_loads() const { return impl_->finished; }

nlohmann::json WebPage::run(const std::string& body) {
  struct Outcome {
    bool done = false;
    std::string json;
    std::string error;
  };
  // Shared with the callback, which may still come after this gave up waiting.
  auto outcome = std::make_shared<Outcome>();
  // The inner async function lets body use both await and return. JSON.stringify gives no text for
  // undefined, so a body without a result answers null.
  const std::string wrapped =
      "const __vxResult = await (async () => {\n" + body + "\n})();\n"
      "return JSON.stringify(__vxResult === undefined ? null : __vxResult);";
  webkit_web_view_call_async_javascript_function(
      impl_->view, wrapped.c_str(), static_cast<gssize>(wrapped.size()), nullptr, nullptr, nullptr,
      nullptr,
      [](GObject* object, GAsyncResult* result, gpointer data) {
        // Takes back the heap-allocated shared_ptr passed as user data and frees it on every way
        // out, even when the answer comes after run() has returned.
        std::unique_ptr<std::shared_ptr<Outcome>> out(static_cast<std::shared_ptr<Outcome>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(object), result, &error);
        char* text = value ? jsc_value_to_string(value) : nullptr;
        try {
          if (value == nullptr) {
            (*out)->error = error ? error->message : "no value";
          } else {
            (*out)->json = text ? text : "null";
          }
        } catch (...) {
          (*out)->json.clear();  // read as an unparsable answer
        }
        g_free(text);
        g_clear_error(&error);
        if (value) {
          g_object_unref(value);
        }
        (*out)->done = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  if (!spin_until([&] { return outcome->done; })) {
    return nlohmann::json{{"error", "script did not answer in time"}};
  }
  if (!outcome->error.empty()) {
    return nlohmann::json{{"error", outcome->error}};
  }
  // With false as the last argument, unparsable text gives a discarded value instead of an
  // exception.
  return nlohmann::json::parse(outcome->json, nullptr, false);
}

const std::vector<std::string>& WebPage::navigations() const { return impl_->navigations; }

std::string WebPage::uri() const {
  const char* uri = webkit_web_view_get_uri(impl_->view);
  return uri ? uri : "";
}

}  // namespace scripts_test
