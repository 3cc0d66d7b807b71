// The scope guard against real navigations: a site on 127.0.0.1 serves the launcher and the
// panels, so frames, referrers and chains of returns are the browser's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/scripts/fake_shell_api.h"
#include "tests/scripts/loopback_site.h"
#include "tests/scripts/web_page.h"

namespace scripts_test {
namespace {

using Json = nlohmann::json;

const std::string kPlain = "<!doctype html><title>page</title><p>page</p>";

long count(const std::vector<std::string>& items, const std::string& item) {
  return std::count(items.begin(), items.end(), item);
}

// Two turns of the page's task queue: a navigation scheduled before has been asked for by then.
void settle(WebPage& page) {
  page.run("await new Promise(function (r) { setTimeout(r, 0); }); "
           "await new Promise(function (r) { setTimeout(r, 0); });");
}

TEST(ScopeGuardLive, AFrameOnTheLauncherNeverActs) {
  LoopbackSite site({{"/", kPlain}, {"/app/other", "<!doctype html><iframe src=\"/\"></iframe>"}});
  ASSERT_FALSE(site.origin().empty());
  PageOptions options;
  options.panel_url = site.origin() + "/app/dravik-lab";
  options.all_frames = true;  // the program injects into the top frame only; here the frame gets it too
  options.allow_navigation = true;
  WebPage page(options);
  ASSERT_TRUE(page.load_uri(site.origin() + "/app/other"));
  settle(page);
  EXPECT_EQ(page.run("var f = frames[0]; return [f.location.pathname, f.__VX_SCOPE_GUARD__ === true];"),
            Json::parse(R"(["/", true])"))
      << "the guard ran in the frame and left it where it was";
  EXPECT_EQ(page.uri(), site.origin() + "/app/other");
  EXPECT_EQ(count(site.requests(), "/app/dravik-lab"), 0) << Json(site.requests());
}

TEST(ScopeGuardLive, APanelReachedFromTheLauncherIsSentBack) {
  const std::string start_path = "/app/dravik-lab";
  LoopbackSite site({{"/", kPlain}, {"/app/other", kPlain}, {start_path, kPlain}});
  ASSERT_FALSE(site.origin().empty());
  PageOptions options;
  options.panel_url = site.origin() + start_path;
  options.allow_navigation = true;
  WebPage page(options);
  // The launcher, opened as a sign-in step so that the guard leaves it alone, links on.
  ASSERT_TRUE(page.load_uri(site.origin() + "/?next=%2Fapp%2Fother"));
  const int loads = page.finished_loads();
  page.run("location.href = '/app/other';");
  ASSERT_TRUE(spin_until([&] { return count(site.requests(), start_path) == 1; }))
      << Json(site.requests());
  ASSERT_TRUE(page.wait_for_loads(loads + 1));
  spin_until([&] { return page.uri() == site.origin() + start_path; });
  EXPECT_EQ(page.uri(), site.origin() + start_path);
}

TEST(ScopeGuardLive, APanelReachedFromTheOwnPanelIsLeftAlone) {
  const std::string start_path = "/app/dravik-lab";
  LoopbackSite site({{"/app/other", kPlain}, {start_path, kPlain}});
  ASSERT_FALSE(site.origin().empty());
  PageOptions options;
  options.panel_url = site.origin() + start_path;
  options.allow_navigation = true;
  WebPage page(options);
  ASSERT_TRUE(page.load_uri(site.origin() + start_path));
  const int loads = page.finished_loads();
  page.run("location.href = '/app/other';");
  ASSERT_TRUE(page.wait_for_loads(loads + 1));
  settle(page);
  EXPECT_EQ(page.uri(), site.origin() + "/app/other");
  EXPECT_EQ(page.run("return document.referrer;"), site.origin() + start_path);
  EXPECT_EQ(count(site.requests(), start_path), 1) << Json(site.requests());
}

// A start page that itself ends on the launcher: the guard returns three times and then stays.
TEST(ScopeGuardLive, AStartThatEndsOnTheLauncherBouncesThreeTimes) {
  const std::string start_path = "/app/dravik-lab";
  LoopbackSite site({{"/", kPlain},
                     {start_path, "<!doctype html><script>location.replace('/');</script>"}});
  ASSERT_FALSE(site.origin().empty());
  PageOptions options;
  options.panel_url = site.origin() + start_path;
  options.allow_navigation = true;
  WebPage page(options);
  page.load_uri(site.origin() + start_path);
  ASSERT_TRUE(spin_until([&] { return count(site.requests(), "/") == 4; }, 60s)) << Json(site.requests());
  spin_until([&] { return page.uri() == site.origin() + "/"; });
  settle(page);
  settle(page);
  EXPECT_EQ(site.requests(), (std::vector<std::string>{start_path, "/", start_path, "/", start_path, "/",
                                                       start_path, "/"}));
  EXPECT_EQ(page.run("return JSON.parse(sessionStorage.getItem('vexlo.scope.bounce')).n;"), 3);
}

// Without session storage the counter travels in the address and stops the chain after two.
TEST(ScopeGuardLive, WithoutStorageTheAddressCounterStopsAtTwo) {
  const std::string start_path = "/app/dravik-lab";
  LoopbackSite site(
      {{"/", kPlain},
       {start_path, "<!doctype html><script>location.replace('/' + location.search);</script>"}});
  ASSERT_FALSE(site.origin().empty());
  PageOptions options;
  options.panel_url = site.origin() + start_path;
  options.before =
      "Object.defineProperty(window, 'sessionStorage', {get: function () {"
      " throw new DOMException('denied', 'SecurityError'); }});";
  options.allow_navigation = true;
  WebPage page(options);
  page.load_uri(site.origin() + "/");
  ASSERT_TRUE(spin_until([&] { return count(site.requests(), "/?vxb=2") == 1; }, 60s))
      << Json(site.requests());
  spin_until([&] { return page.uri() == site.origin() + "/?vxb=2"; });
  settle(page);
  settle(page);
  EXPECT_EQ(site.requests(), (std::vector<std::string>{"/", start_path + "?vxb=1", "/?vxb=1",
                                                       start_path + "?vxb=2", "/?vxb=2"}));
}

}  // namespace
}  // namespace scripts_test
