// Page events: listener registrations per web view and delivery into the listening pages.
#include "channel/events.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/glib_handles.h"
#include "channel/arg_errors.h"
#include "channel/channel.h"

namespace shell::detail {
namespace {

struct Listener {
  std::uint64_t id;
  std::string event;
  std::string origin;  // of the frame that registered
};

struct ViewListeners {
  std::vector<Listener> listeners;
};

// Main thread only, like the web views it is keyed by. An entry is made on a view's first listen
// and removed when the view is finalized, so a key is never a dangling pointer.
std::unordered_map<WebKitWebView*, ViewListeners>& registry() {
  static auto* map = new std::unordered_map<WebKitWebView*, ViewListeners>();
  return *map;
}
std::uint64_t next_listener_id = 1;

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  // A new document has none of the old one's handlers.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto it = registry().find(view);
  if (it != registry().end()) it->second.listeners.clear();
}

void on_view_destroy(GtkWidget* widget, gpointer) {
  auto it = registry().find(WEBKIT_WEB_VIEW(widget));
  if (it != registry().end()) it->second.listeners.clear();
}

void on_view_finalized(gpointer, GObject* where_the_object_was) {
  registry().erase(reinterpret_cast<WebKitWebView*>(where_the_object_was));
}

ViewListeners& listeners_of(WebKitWebView* view) {
  auto [it, inserted] = registry().try_emplace(view);
  if (inserted) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "destroy", G_CALLBACK(on_view_destroy), nullptr);
    g_object_weak_ref(G_OBJECT(view), on_view_finalized, nullptr);
  }
  return it->second;
}

void on_delivered(GObject* source, GAsyncResult* result, gpointer) {
  GError* raw_error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw_error);
  base::GErrorPtr error(raw_error);  // a page that navigated away meanwhile: nothing to do
  if (value) g_object_unref(value);
}

// The page's side is a fixed function; the event name, the payload and the listener ids travel
// as arguments, as data, and the page parses the payload itself. Nothing of them becomes code.
constexpr const char* kDeliverBody =
    "const api = window.__VEXLO_SHELL__;\n"
    "const deliver = api && api.event && api.event.__deliver;\n"
    "if (typeof deliver === 'function') deliver(event, payload, ids);\n";

void deliver_to_view(WebKitWebView* view, std::string_view event, const std::string& payload_json) {
  auto it = registry().find(view);
  if (it == registry().end() || it->second.listeners.empty()) return;
  // Only the top frame can be reached, so only its own registrations count: a frame of another
  // origin that registered must not have the payload delivered into the top frame's world.
  const std::string top = top_frame_origin(view);
  if (top.empty()) return;
  Json ids = Json::array();
  for (const Listener& l : it->second.listeners)
    if (l.event == event && l.origin == top) ids.push_back(l.id);
  if (ids.empty()) return;

  const std::string event_text(event);
  const std::string ids_text = ids.dump();
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "event", g_variant_new_string(event_text.c_str()));
  g_variant_builder_add(&builder, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  g_variant_builder_add(&builder, "{sv}", "ids", g_variant_new_string(ids_text.c_str()));
  webkit_web_view_call_async_javascript_function(view, kDeliverBody, -1, g_variant_builder_end(&builder), nullptr,
                                                 nullptr, nullptr, on_delivered, nullptr);
}

// GLib strings stop at NUL; an event name or payload carrying one could not travel intact.
bool has_nul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

template <typename Filter>
void deliver_where(ApplicationCore& core, std::string_view event, const std::string& payload_json, Filter&& wanted) {
  // Both travel as GVariant strings, which must be UTF-8 without NUL.
  if (has_nul(event) || has_nul(payload_json)) return;
  if (!g_utf8_validate_len(event.data(), event.size(), nullptr) ||
      !g_utf8_validate_len(payload_json.data(), payload_json.size(), nullptr))
    return;
  for (auto& [window, view] : core.all_webviews())
    if (view && wanted(window)) deliver_to_view(view, event, payload_json);
}

// The payload as JSON text; invalid UTF-8 in a string becomes U+FFFD rather than an exception.
std::string payload_text(const CommandCall& invoke) {
  const Json& json = invoke.args.json();
  auto it = json.is_object() ? json.find("payload") : json.end();
  const Json& payload = (it == json.end()) ? Json() : *it;
  return payload.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Rejects the call with the reader's text and answers false when the event name cannot be read.
bool read_event(ShellCall& call, std::string& out) {
  auto event = call.invoke.args.required_string("event");
  if (!event) {
    call.invoke.resolver.reject(event.error());
    return false;
  }
  out = std::move(event).value();
  return true;
}

}  // namespace

std::string top_frame_origin(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  if (!uri) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  std::string out;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme && host && *host) {
    out.append(scheme).append("://");
    const bool ipv6 = std::string_view(host).find(':') != std::string_view::npos;
    if (ipv6) out += '[';
    out += host;
    if (ipv6) out += ']';
    if (const int port = g_uri_get_port(parsed); port != -1) out.append(":").append(std::to_string(port));
  }
  g_uri_unref(parsed);
  return out;
}

std::size_t listener_count(WebKitWebView* view) {
  auto it = registry().find(view);
  return it == registry().end() ? 0 : it->second.listeners.size();
}

void event_listen(ShellCall& call) {
  std::string event;
  if (!read_event(call, event)) return;
  if (has_nul(event)) {
    call.invoke.resolver.reject("invalid event name");
    return;
  }
  if (!call.view) {
    call.invoke.resolver.reject("no web view to listen in");
    return;
  }
  const std::uint64_t id = next_listener_id++;
  listeners_of(call.view).listeners.push_back(Listener{id, std::move(event), call.invoke.origin});
  call.invoke.resolver.resolve(Json(id));
}

void event_unlisten(ShellCall& call) {
  std::string event;
  if (!read_event(call, event)) return;
  auto id = call.invoke.args.optional_u64("eventId");
  if (!id) {
    call.invoke.resolver.reject(id.error());
    return;
  }
  auto it = call.view ? registry().find(call.view) : registry().end();
  if (it != registry().end() && id->has_value()) {
    // A page removes its own registrations only: same web view, same frame origin.
    auto& list = it->second.listeners;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const Listener& l) {
                                return l.id == **id && l.event == event && l.origin == call.invoke.origin;
                              }),
               list.end());
  }
  call.invoke.resolver.resolve(Json());
}

void event_emit(ShellCall& call) {
  std::string event;
  if (!read_event(call, event)) return;
  const std::string payload = payload_text(call.invoke);
  if (has_nul(event) || has_nul(payload)) {
    call.invoke.resolver.reject("invalid event");
    return;
  }
  deliver_event(call.core, event, payload);
  call.invoke.resolver.resolve(Json());
}

void event_emit_to(ShellCall& call) {
  std::string event;
  if (!read_event(call, event)) return;
  // The target is a window label, given bare or as {kind, label}; the kind "Any" means everyone.
  const Json& json = call.invoke.args.json();
  auto target_it = json.find("target");
  std::optional<std::string> label;
  bool everyone = false;
  if (target_it == json.end() || target_it->is_null()) {
    call.invoke.resolver.reject(missing_key_text(call.invoke.command, "target"));
    return;
  }
  if (target_it->is_string()) {
    label = target_it->get<std::string>();
  } else if (target_it->is_object()) {
    auto kind = target_it->find("kind");
    auto lab = target_it->find("label");
    if (kind != target_it->end() && kind->is_string() && kind->get_ref<const std::string&>() == "Any") everyone = true;
    else if (lab != target_it->end() && lab->is_string()) label = lab->get<std::string>();
  }
  if (!everyone && !label) {
    call.invoke.resolver.reject(
        invalid_args_text(call.invoke.command, "target", invalid_type_reason(*target_it, "an event target")));
    return;
  }
  const std::string payload = payload_text(call.invoke);
  if (has_nul(event) || has_nul(payload)) {
    call.invoke.resolver.reject("invalid event");
    return;
  }
  if (everyone) {
    deliver_event(call.core, event, payload);
  } else {
    deliver_where(call.core, event, payload, [&](const Window& w) { return w.label() == *label; });
  }
  call.invoke.resolver.resolve(Json());
}

void deliver_event(ApplicationCore& core, std::string_view event, const std::string& payload_json) {
  // Called from main-loop callbacks: nothing may unwind into GLib.
  try {
    deliver_where(core, event, payload_json, [](const Window&) { return true; });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[shell] event %.*s not delivered: %s\n", static_cast<int>(event.size()), event.data(),
                 e.what());
  } catch (...) {
    std::fprintf(stderr, "[shell] event %.*s not delivered\n", static_cast<int>(event.size()), event.data());
  }
}

}  // namespace shell::detail
