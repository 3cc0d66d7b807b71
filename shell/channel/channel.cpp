// The page-command channel: the command scheme handler.
//
// A script message handler would be reachable from every frame of a page, cross-origin iframes
// included, and would not tell us which frame posted; checking the web view's address would grant
// an embedded foreign frame whatever the page may call. A fetch to our own scheme carries the
// calling frame's origin in its Origin header, set by the engine, so that is what the access check
// is fed.
#include <webkit2/webkit2.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/glib_handles.h"
#include "shell/main_thread.h"
#include "channel/core_commands.h"
#include "channel/channel.h"
#include "channel/call_body.h"
#include "channel/command_route.h"

namespace shell::detail {
namespace {

void log_line(const std::string& text) { std::fprintf(stderr, "[shell] %s\n", text.c_str()); }

// One request from the page, kept until it is answered. Only the main thread touches the WebKit
// objects; the last owner may be a worker's resolver, so the destructor hands the release back to
// the main thread (and, when the loop is gone, leaks it rather than touch WebKit off that thread).
class PendingCall {
 public:
  PendingCall(WebKitURISchemeRequest* request, WebKitWebView* view, std::optional<std::string> origin)
      : request_(static_cast<WebKitURISchemeRequest*>(g_object_ref(request))),
        had_view_(view != nullptr),
        origin_(std::move(origin)) {
    g_weak_ref_init(&view_, view);
  }
  PendingCall(const PendingCall&) = delete;
  PendingCall& operator=(const PendingCall&) = delete;

  ~PendingCall() {
    WebKitURISchemeRequest* request = request_;
    if (is_main_thread()) {
      g_weak_ref_clear(&view_);
      g_object_unref(request);
      return;
    }
    // GWeakRef may be cleared from any thread.
    g_weak_ref_clear(&view_);
    try {
      (void)post_to_main([request] { g_object_unref(request); });
    } catch (...) {
      // Out of memory at the very end: leaking one request is the safe choice.
    }
  }

  // Main thread. Answers the page once; later calls do nothing. A web view that is gone (its
  // window closed while a task still ran) gets nothing: the request died with it.
  void finish(guint status, std::string body) {
    if (finished_) return;
    finished_ = true;
    if (view_gone()) return;

    auto* held = new std::string(std::move(body));
    GBytes* bytes = g_bytes_new_with_free_func(held->data(), held->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    auto stream = base::ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto response =
        base::ObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), "application/json");
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    add_cors_headers(headers);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request_, response.get());
  }

  // The answer may be read by the frame that asked, and only by it: the Origin it sent is echoed.
  void add_cors_headers(SoupMessageHeaders* headers) const {
    if (!origin_) return;
    soup_message_headers_replace(headers, "Access-Control-Allow-Origin", origin_->c_str());
    soup_message_headers_replace(headers, "Vary", "Origin");
  }

  // Main thread. The answer to a preflight: POST with a content type, from the asking origin.
  void finish_preflight() {
    if (finished_) return;
    finished_ = true;
    if (view_gone()) return;
    auto stream = base::ObjectRef<GInputStream>::adopt(g_memory_input_stream_new());
    auto response = base::ObjectRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), 0));
    webkit_uri_scheme_response_set_status(response.get(), 204, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    add_cors_headers(headers);
    soup_message_headers_replace(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
    soup_message_headers_replace(headers, "Access-Control-Allow-Headers", "Content-Type");
    soup_message_headers_replace(headers, "Access-Control-Max-Age", "600");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request_, response.get());
  }

  const std::optional<std::string>& origin() const { return origin_; }

 private:
  bool view_gone() {
    if (!had_view_) return false;
    const auto view = base::ObjectRef<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&view_)));
    return !view;
  }

  WebKitURISchemeRequest* request_;
  bool had_view_;
  GWeakRef view_;
  std::optional<std::string> origin_;
  bool finished_ = false;
};

std::string json_text(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

void answer_error(PendingCall& call, guint status, const std::string& text) { call.finish(status, json_text(text)); }

// Main thread. The answer of a resolver, from whichever thread gave it.
Resolver::Deliver deliver_to(std::shared_ptr<PendingCall> call) {
  return [call = std::move(call)](bool ok, std::string text) {
    const guint status = ok ? 200 : 400;
    if (is_main_thread()) {
      call->finish(status, std::move(text));
      return;
    }
    // When the loop is gone the closure is dropped, and with it the answer: nobody could show it.
    (void)post_to_main([call, status, text = std::move(text)]() mutable { call->finish(status, std::move(text)); });
  };
}

// The body of a JSON call is read into this buffer, kept from call to call: an installer
// download sends one multi-MiB chunk after another, and a buffer freed and allocated again for
// each would cost its page faults every time. Arguments whose long texts stand in it share it;
// while a command (an asynchronous one) still holds it, the next call reads into a new one.
// Main thread only.
std::shared_ptr<base::ByteBuffer>& json_body_buffer() {
  static std::shared_ptr<base::ByteBuffer> buffer;
  if (!buffer || buffer.use_count() > 1) buffer = std::make_shared<base::ByteBuffer>();
  return buffer;
}

// Buffers beyond this are handed back once the calls stop coming (see release_after_quiet).
constexpr std::size_t kKeptBuffer = std::size_t{1} << 20;
constexpr guint kQuietMs = 2000;

guint g_release_source = 0;

// Two seconds after the last large call (each large call starts the wait again; small calls do
// not need the buffer kept): the body buffer, the parser's index and whatever the allocator keeps
// go back to the system, so a finished download (or a hostile body) does not stay in memory.
void release_after_quiet() {
  if (g_release_source != 0) g_source_remove(g_release_source);
  g_release_source = g_timeout_add(kQuietMs, [](gpointer) -> gboolean {
    g_release_source = 0;
    json_body_buffer()->release();
    release_parser_memory();
    malloc_trim(0);
    return G_SOURCE_REMOVE;
  }, nullptr);
}

enum class BodyRead { Ok, TooLarge };

// Reads the whole body into `body`, with the padding the parser reads past the end. Never more
// than kMaxCallBody bytes.
BodyRead read_body(WebKitURISchemeRequest* request, base::ByteBuffer& body) {
  body.clear();
  auto stream = base::ObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  if (!stream) return BodyRead::Ok;
  // The engine hands the body of a fetch over in memory, so these reads do not block; its stream
  // cannot tell the size up front, so the buffer grows as it fills. The buffer is kept from call
  // to call, so only the first body of a new size pays for the growth.
  std::size_t size = 0;
  body.reserve(std::size_t{64 * 1024} + kBodyPadding);
  for (;;) {
    if (size > kMaxCallBody) return BodyRead::TooLarge;
    if (body.capacity() - size < kBodyPadding + 1) body.reserve(body.capacity() * 2);
    const std::size_t room = body.capacity() - size - kBodyPadding;
    body.resize(size + room);
    GError* raw_error = nullptr;
    const gssize n = g_input_stream_read(stream.get(), body.data() + size, room, nullptr, &raw_error);
    base::GErrorPtr error(raw_error);
    if (n > 0) size += static_cast<std::size_t>(n);
    body.resize(size);
    if (n <= 0) break;
  }
  return size > kMaxCallBody ? BodyRead::TooLarge : BodyRead::Ok;
}

std::optional<std::string_view> header(SoupMessageHeaders* headers, const char* name) {
  if (!headers) return std::nullopt;
  const char* v = soup_message_headers_get_one(headers, name);
  if (!v) return std::nullopt;
  return std::string_view(v);
}

void run_program_command(ApplicationCore& core, std::shared_ptr<PendingCall> call, std::string command, Args args,
                         Window window, std::string origin) {
  CommandHandler handler = core.handler();
  CommandCall invoke{command, std::move(args), std::move(window), std::move(origin),
                Resolver(command, deliver_to(std::move(call)))};
  bool took = false;
  if (handler) {
    try {
      took = handler(invoke);
    } catch (const std::exception& e) {
      // The resolver still in `invoke` (if the handler did not move it away) rejects when it goes.
      log_line("command " + command + " failed: " + e.what());
      return;
    } catch (...) {
      log_line("command " + command + " failed");
      return;
    }
  }
  if (!took) invoke.resolver.reject(not_found_text(command));
}

void run_shell_command(ApplicationCore& core, std::shared_ptr<PendingCall> call, WebKitWebView* view, std::string command,
                       Args args, Window window, std::string origin) {
  const ShellCommandFn run = find_shell_command(command);
  CommandCall invoke{command, std::move(args), std::move(window), std::move(origin),
                Resolver(command, deliver_to(std::move(call)))};
  if (!run) {
    invoke.resolver.reject(not_found_text(command));
    return;
  }
  ShellCall shell_call{core, invoke, view};
  try {
    run(shell_call);
  } catch (const std::exception& e) {
    log_line("command " + command + " failed: " + e.what());
    invoke.resolver.reject(std::string("command ") + command + " failed: " + e.what());
  }
}

void handle_request(WebKitURISchemeRequest* request, ApplicationCore& core) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  auto origin_header = header(headers, "Origin");
  auto call = std::make_shared<PendingCall>(
      request, view, origin_header ? std::optional<std::string>(std::string(*origin_header)) : std::nullopt);

  try {
    const std::string_view method = webkit_uri_scheme_request_get_http_method(request)
                                        ? webkit_uri_scheme_request_get_http_method(request)
                                        : "";
    if (method == "OPTIONS") {
      call->finish_preflight();
      return;
    }
    // A navigation or a subresource (an <img src="vexlo-shell://…">) is a GET with no Origin to check;
    // only the page's invoke, a POST, is a command.
    if (method != "POST") {
      answer_error(*call, 405, "the command channel answers POST requests only");
      return;
    }

    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    auto command = decode_command_path(raw_path ? raw_path : "");
    if (!command) {
      answer_error(*call, 400, "the command request does not name a command");
      return;
    }

    std::optional<Window> window = view ? core.window_for_webview(view) : std::nullopt;
    std::optional<std::string> label;
    if (window) label = window->label();

    const acl::Authority& authority = core.context().authority;
    Route route = route_call(
        *command, label ? std::optional<std::string_view>(*label) : std::nullopt, origin_header,
        [&authority](std::string_view cmd, std::string_view window_label, const acl::CallOrigin& origin) {
          // One web view per window: the web view carries its window's label.
          return authority.allows(cmd, window_label, window_label, origin);
        },
        [](std::string_view cmd) { return find_shell_command(cmd) != nullptr; });

    if (route.kind == RouteKind::Refused || route.kind == RouteKind::NotFound) {
      answer_error(*call, 400, route.error);
      return;
    }

    // Only a granted call gets its body read and parsed.
    auto content_type = header(headers, "Content-Type");
    const std::shared_ptr<base::ByteBuffer>& body = json_body_buffer();
    if (read_body(request, *body) == BodyRead::TooLarge) {
      body->clear();
      release_after_quiet();
      answer_error(*call, 400, bad_args_text(*command, kBodyTooLarge));
      return;
    }
    if (body->size() > kKeptBuffer) release_after_quiet();
    Result<Args> args = parse_call_args(*command, content_type.value_or(""), body);
    if (!args) {
      answer_error(*call, 400, args.error().text);
      return;
    }

    std::string origin_text(origin_header.value_or(""));
    if (route.kind == RouteKind::Shell) {
      run_shell_command(core, std::move(call), view, std::move(*command), std::move(args).value(), std::move(*window),
                        std::move(origin_text));
    } else {
      run_program_command(core, std::move(call), std::move(*command), std::move(args).value(), std::move(*window),
                          std::move(origin_text));
    }
  } catch (const std::exception& e) {
    log_line(std::string("command request failed: ") + e.what());
    // Answer here only when no resolver holds the call: one that does answers by itself.
    if (call && call.use_count() == 1) answer_error(*call, 500, "the shell could not handle the command");
  } catch (...) {
    log_line("command request failed");
    if (call && call.use_count() == 1) answer_error(*call, 500, "the shell could not handle the command");
  }
}

void on_channel_request(WebKitURISchemeRequest* request, gpointer data) {
  // Nothing may unwind into WebKit: handle_request catches what it can answer, this the rest.
  try {
    handle_request(request, *static_cast<ApplicationCore*>(data));
  } catch (...) {
    std::fputs("[shell] command request failed\n", stderr);
  }
}

}  // namespace

void install_channel(WebKitWebContext* context, ApplicationCore& core) {
  const std::string scheme(kChannelScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_channel_request, &core, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure, so that https pages may fetch it without mixed-content blocking; CORS-enabled, so
  // that fetch may reach it at all and the Origin header is sent.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace shell::detail
