#include "net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#include "base/utf8.h"

namespace signin {
namespace {

using SteadyClock = std::chrono::steady_clock;

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct HeaderList {
  curl_slist* list = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

// What the callbacks learn during one transfer.
struct Transfer {
  CURL* easy = nullptr;
  BodyMode mode = BodyMode::IfSuccess;
  std::size_t max_body = 0;
  bool head_done = false;
  long status = 0;
  SteadyClock::time_point head_at{};
  std::string body;
};

bool wants_body(const Transfer& t) { return t.mode == BodyMode::IfSuccess && t.status >= 200 && t.status <= 299; }

// libcurl calls this once per header line; a blank line ends a header block. Interim 1xx
// blocks are skipped; the first final block is the reply's head.
size_t on_header(char* data, size_t size, size_t count, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * count;
  const std::string_view line(data, len);
  if (t->head_done || (line != "\r\n" && line != "\n")) return len;
  long code = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200) return len;
  t->head_done = true;
  t->status = code;
  t->head_at = SteadyClock::now();
  return wants_body(*t) ? len : 0;  // 0 ends the transfer here: nothing more is read
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * count;
  if (!t->head_done || !wants_body(*t)) return 0;
  if (len > t->max_body - std::min(t->max_body, t->body.size())) return 0;
  try {
    t->body.append(data, len);
  } catch (...) {
    return 0;
  }
  return len;
}

}  // namespace

struct HttpClient::Handles {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  Handles() = default;
  Handles(const Handles&) = delete;
  Handles& operator=(const Handles&) = delete;
  ~Handles() {
    if (multi != nullptr) curl_multi_cleanup(multi);
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
};

bool is_valid_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)), handles_(std::make_unique<Handles>()) {
  init_curl_once();
}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

Result<HttpReply, HttpFailure> HttpClient::post_json(std::string_view url, std::string_view json_body,
                                                     std::optional<std::string_view> bearer_token, BodyMode mode) {
  if (bearer_token && !is_valid_header_value(*bearer_token)) return HttpFailure::NotSent;
  if (!base::is_valid_utf8(json_body)) return HttpFailure::NotSent;
  if (!handles_) handles_ = std::make_unique<Handles>();
  if (handles_->multi == nullptr) handles_->multi = curl_multi_init();
  if (handles_->easy == nullptr) handles_->easy = curl_easy_init();
  CURLM* multi = handles_->multi;
  CURL* easy = handles_->easy;
  if (multi == nullptr || easy == nullptr) return HttpFailure::NotSent;
  curl_easy_reset(easy);

  const std::string url_text(url);
  const std::string body(json_body);
  HeaderList headers;
  bool formed = headers.add("Content-Type: application/json") && headers.add("Expect:");
  if (bearer_token) formed = formed && headers.add("Authorization: Bearer " + std::string(*bearer_token));
  if (!formed) return HttpFailure::NotSent;

  Transfer t;
  t.easy = easy;
  t.mode = mode;
  t.max_body = options_.max_body_bytes;

  bool set = true;
  auto opt = [&](CURLoption option, auto value) { set = set && curl_easy_setopt(easy, option, value) == CURLE_OK; };
  opt(CURLOPT_URL, url_text.c_str());
  opt(CURLOPT_PROTOCOLS_STR, "https");
  opt(CURLOPT_FOLLOWLOCATION, 0L);
  opt(CURLOPT_NOSIGNAL, 1L);
  opt(CURLOPT_POST, 1L);
  opt(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  opt(CURLOPT_POSTFIELDS, body.c_str());
  opt(CURLOPT_HTTPHEADER, headers.list);
  opt(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  opt(CURLOPT_HEADERFUNCTION, &on_header);
  opt(CURLOPT_HEADERDATA, static_cast<void*>(&t));
  opt(CURLOPT_WRITEFUNCTION, &on_body);
  opt(CURLOPT_WRITEDATA, static_cast<void*>(&t));
  if (!options_.user_agent.empty()) opt(CURLOPT_USERAGENT, options_.user_agent.c_str());
  if (options_.connect_timeout.count() > 0) opt(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options_.connect_timeout.count()));
  if (!options_.ca_file.empty()) opt(CURLOPT_CAINFO, options_.ca_file.c_str());
  if (!set) return HttpFailure::NotSent;

  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return HttpFailure::NotSent;
  const auto start = SteadyClock::now();
  bool finished = false;
  CURLcode result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
        finished = true;
        result = msg->data.result;
      }
    }
    if (finished) break;
    const auto deadline = t.head_done ? t.head_at + options_.body_timeout : start + options_.head_timeout;
    const auto now = SteadyClock::now();
    if (now >= deadline) break;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(std::min<SteadyClock::duration>(deadline - now, std::chrono::seconds(1)));
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  // Nothing of this call may outlive it inside the handle (the URL, the headers, the token).
  curl_easy_reset(easy);

  if (!t.head_done) return HttpFailure::NotSent;
  if (!wants_body(t)) return HttpReply{t.status, {}, false};
  if (!finished || result != CURLE_OK) return HttpFailure::BodyFailed;
  return HttpReply{t.status, std::move(t.body), true};
}

HttpClient signin_http_client() { return HttpClient(HttpClientOptions{}); }

}  // namespace signin
