#pragma once
// The blocking HTTPS client of the sign-in endpoints (libcurl underneath). Proxies come from the
// usual environment variables (https_proxy, no_proxy, ...) and certificates from the system's
// store, as libcurl does by default; a test build also trusts its test CA. Only https is
// spoken and redirects are never followed.
//
// Deadlines: `head_timeout` bounds everything up to the reply's status and headers (connect,
// proxy, TLS, request, head), and `body_timeout` then bounds reading the body, so one call
// blocks for at most about head_timeout + body_timeout.
//
// Threading: a client belongs to one thread at a time (it keeps libcurl handles and their
// connection cache); it may be moved to another thread between calls.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "url/result.h"

namespace signin {

inline constexpr const char* kSigninUserAgent = "VexloDesktop-Signin/0.1.0";

struct HttpClientOptions {
  std::string user_agent = kSigninUserAgent;  // empty: libcurl sends none
  std::chrono::milliseconds connect_timeout{4000};
  std::chrono::milliseconds head_timeout{8000};
  std::chrono::milliseconds body_timeout{8000};
  // A CA file to trust instead of the system's bundle; empty (every release build) sets nothing.
  std::string ca_file = std::string(build_settings::kTestTrustCa);
  // A longer body is not a reply of these endpoints; it is refused rather than buffered.
  std::size_t max_body_bytes = 1 << 20;
};

enum class BodyMode {
  IfSuccess,  // read the body within body_timeout when the status is 2xx
  Never,      // stop at the head
};

struct HttpReply {
  long status = 0;
  std::string body;
  bool body_read = false;  // false when the body was not asked for (non-2xx, or BodyMode::Never)
};

enum class HttpFailure {
  NotSent,     // no reply head: not formed, no connection, proxy, TLS, or head_timeout passed
  BodyFailed,  // a 2xx head came, but the body failed, was too long, or body_timeout passed
};

// What libcurl may put in a header value: no control character other than tab (and no DEL).
bool is_valid_header_value(std::string_view value);

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient();

  const HttpClientOptions& options() const { return options_; }

  // POSTs `json_body` to `url` with Content-Type application/json and, when given, an
  // "Authorization: Bearer" header. A token that cannot form a header value, a body that is
  // not UTF-8 or a URL that is not https fails with NotSent before anything is sent. Blocks.
  Result<HttpReply, HttpFailure> post_json(std::string_view url, std::string_view json_body,
                                           std::optional<std::string_view> bearer_token, BodyMode mode);

 private:
  struct Handles;
  HttpClientOptions options_;
  std::unique_ptr<Handles> handles_;
};

// The client with the sign-in settings: user agent, 4 s connect timeout, 8 s for the head and
// 8 s again for the body.
HttpClient signin_http_client();

}  // namespace signin
