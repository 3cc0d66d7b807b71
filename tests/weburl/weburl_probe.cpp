// Reads lines of "input" or "input<TAB>base" and writes one line of JSON for
// each: the URL API's view of the parsed URL, or {"failure":true}.
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "weburl/url.h"

int main() {
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::optional<weburl::Url> url;
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      url = weburl::parse(line);
    } else {
      url = weburl::parse(std::string_view(line).substr(0, tab), std::string_view(line).substr(tab + 1));
    }
    nlohmann::ordered_json out;
    if (!url) {
      out["failure"] = true;
    } else {
      out["href"] = url->href();
      out["protocol"] = url->protocol();
      out["username"] = url->username();
      out["password"] = url->password();
      out["host"] = url->host();
      out["hostname"] = url->hostname();
      out["port"] = url->port();
      out["pathname"] = url->pathname();
      out["search"] = url->search();
      out["hash"] = url->hash();
      out["origin"] = url->origin();
    }
    // Flushed per line so a driver can talk to the probe one line at a time.
    std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
  }
  return 0;
}
