#pragma once
// A real WebKitGTK page for testing the injected page script: an offscreen web view whose pages
// get the injected script as a user script at document start, behind whatever set-up script a
// test needs. Main thread only (GTK must be initialised; the tests run under a private X server).
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace scripts_test {

using namespace std::chrono_literals;

// Runs the default main context until pred() holds or the deadline passes; answers pred().
bool spin_until(const std::function<bool()>& pred, std::chrono::milliseconds deadline = 30s);

struct PageOptions {
  // Script run at document start before the injected script (a fake shell API, seeded storage).
  std::string before;
  // Script run right after the injected script.
  std::string after;
  // Written as window.__VX_PANEL_URL ahead of the injected script, as the program's prefix does;
  // none leaves the global unset.
  std::optional<std::string> panel_url;
  // The program injects into the top frame only; tests of the frame check inject into all frames.
  bool all_frames = false;
  // Navigations to http(s) addresses other than the test's own loads are recorded and refused, so a page that sends
  // itself elsewhere never reaches the network; with this set they are recorded and let through.
  bool allow_navigation = false;
};

class WebPage {
 public:
  explicit WebPage(PageOptions options);
  ~WebPage();
  WebPage(const WebPage&) = delete;
  WebPage& operator=(const WebPage&) = delete;

  // Loads html as the document of base_uri (which gives it that origin) and waits until the load
  // has finished; false when it did not finish in time.
  bool load_html(const std::string& html, const std::string& base_uri);
  // Loads an address and waits for the load to finish (loopback servers only).
  bool load_uri(const std::string& uri);
  // Waits until the number of finished loads reaches count.
  bool wait_for_loads(int count, std::chrono::milliseconds deadline = 30s);
  int finished_loads() const;

  // Runs body as the body of an async function in the page and answers its awaited result,
  // passed through JSON.stringify. A thrown error or a timeout answers a JSON object
  // {"error": text}, which no test expects.
  nlohmann::json run(const std::string& body);

  // Navigations the page started itself (not the test's own loads), in order.
  const std::vector<std::string>& navigations() const;
  std::string uri() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace scripts_test
