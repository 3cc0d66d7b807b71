#pragma once
// A tiny HTTP site on 127.0.0.1 with a port of its own, for the cases where the page script must
// see real navigations (frames, referrers, chains of returns). Served on the default main context,
// so it answers while a test spins the loop. Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scripts_test {

class LoopbackSite {
 public:
  // pages: request path (without query) to HTML; any other path answers 404.
  explicit LoopbackSite(std::map<std::string, std::string> pages);
  ~LoopbackSite();
  LoopbackSite(const LoopbackSite&) = delete;
  LoopbackSite& operator=(const LoopbackSite&) = delete;

  // "http://127.0.0.1:<port>", empty when the server could not listen.
  const std::string& origin() const { return origin_; }
  // Every request so far as path plus "?query" when there is one, in order.
  const std::vector<std::string>& requests() const { return requests_; }

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::string origin_;
  std::vector<std::string> requests_;
};

}  // namespace scripts_test
