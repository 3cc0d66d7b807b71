#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weburl {

// A parsed URL record, as the WHATWG URL Standard defines it. Immutable: the
// only way to make one is `parse`. The getters named after the URL API
// (href() ... origin()) return exactly what a browser's `URL` object returns.
// Thread-safety: a Url is a value; const access from any number of threads.
class Url {
 public:
  std::string href() const { return href_; }
  std::string protocol() const { return scheme_ + ":"; }
  std::string username() const { return username_; }
  std::string password() const { return password_; }
  // Host and port, "" when the host is null.
  std::string host() const;
  // The serialised host ("[::1]" for IPv6), "" when the host is null.
  std::string hostname() const { return host_.value_or(std::string()); }
  std::string port() const { return port_ ? std::to_string(*port_) : std::string(); }
  std::string pathname() const;
  // "?" and the query, "" when the query is null or empty; likewise hash().
  std::string search() const;
  std::string hash() const;
  // "scheme://host[:port]" for http, https, ws, wss and ftp (and for a blob:
  // URL whose path is an http(s) URL); "null" for every opaque origin, file
  // URLs included.
  std::string origin() const;

  const std::string& scheme() const { return scheme_; }
  bool has_host() const { return host_.has_value(); }
  // Null when the port is absent or the scheme's default.
  std::optional<std::uint16_t> port_number() const { return port_; }
  bool has_opaque_path() const { return opaque_path_; }
  // The path's segments, not percent-decoded. Empty for an opaque path.
  const std::vector<std::string>& path_segments() const { return path_; }
  // The opaque path itself ("" when the path is not opaque).
  const std::string& opaque_path() const { return opaque_path_text_; }
  std::optional<std::string> query() const { return query_; }
  std::optional<std::string> fragment() const { return fragment_; }
  bool is_special() const { return special_; }
  bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlParser;
  Url() = default;
  void serialize();

  std::string scheme_;
  bool special_ = false;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_path_text_;
  std::vector<std::string> path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
};

// The basic URL parser. `input` is UTF-8; bytes that are not well-formed UTF-8
// count as U+FFFD, as a browser decoding the bytes would see them. Returns
// nothing when the Standard's parser returns failure.
// Thread-safety: any thread.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// Parses `base` first (without a base); failure when it fails.
std::optional<Url> parse(std::string_view input, std::string_view base);

// The scheme's default port, if it is special and has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);
bool is_special_scheme(std::string_view scheme);

}  // namespace weburl
