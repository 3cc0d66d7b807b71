// The scope guard in a real WebKitGTK page. Pages are loaded with a base address, which gives
// them that origin without any network; a navigation the guard starts is recorded and refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "scripts/injected_script.h"
#include "tests/scripts/fake_shell_api.h"
#include "tests/scripts/web_page.h"

namespace scripts_test {
namespace {

using Json = nlohmann::json;

// This address already has a query, so a counter added to it shows up as "&vxb=1" in the expected
// values below.
const std::string kStart = "https://panel.vexlo.test/app/dravik-lab?standalone=1&sv=1.0.0.2";
const std::string kPage = "<!doctype html><title>page</title><p>page</p>";

// One row of the table: start, here and ref are the three arguments of __vxScopeTarget in that
// order, and expected is the address it must answer, with "" meaning that the page stays where it
// is.
struct TargetCase {
  const char* name;
  const char* start;
  const char* here;
  const char* ref;
  const char* expected;
};

// Macros, because neighbouring string literals join at compile time: HOST "/app/other" becomes one
// literal that a const char* member can point to. The std::string constants above cannot be used
// that way. Both names are undefined again right after the table.
#define START "https://panel.vexlo.test/app/dravik-lab?standalone=1&sv=1.0.0.2"
#define HOST "https://panel.vexlo.test"

const TargetCase kTargetCases[] = {
    {"root", START, HOST "/", "", START},
    {"root_without_slash", START, HOST, "", START},
    {"index_html", START, HOST "/index.html", "", START},
    {"index_htm", START, HOST "/index.htm", "", START},
    {"home", START, HOST "/home", "", START},
    {"home_with_slash_is_not_an_entry", START, HOST "/home/", "", ""},
    {"root_with_fragment", START, HOST "/#top", "", START},
    {"root_with_other_query", START, HOST "/?utm=1", "", START},
    {"root_with_address_counter", START, HOST "/?vxb=1", "", START},
    {"root_with_auth_and_next", START, HOST "/?auth=1&next=%2Fapp%2Fdravik-lab", "", ""},
    {"keep_auth", START, HOST "/?auth=x", "", ""},
    {"keep_next", START, HOST "/?next=x", "", ""},
    {"keep_redirect", START, HOST "/?redirect=x", "", ""},
    {"keep_share", START, HOST "/?share=x", "", ""},
    {"keep_vexlo_sso", START, HOST "/?vexlo_sso=1", "", ""},
    {"keep_signin", START, HOST "/?signin=1", "", ""},
    {"keep_login", START, HOST "/?login=1", "", ""},
    {"keep_ticket", START, HOST "/home?ticket=abc", "", ""},
    {"keep_key_without_value", START, HOST "/?ticket", "", ""},
    {"keep_key_percent_encoded", START, HOST "/?%6Eext=1", "", ""},
    {"ticket_on_another_panel_from_entry", START, HOST "/app/other?ticket=t", HOST "/", ""},
    {"sign_in_session_page", START, HOST "/api/sso/session?ticket=t&next=%2Fapp%2Fdravik-lab", "", ""},
    {"own_panel", START, HOST "/app/dravik-lab", HOST "/", ""},
    {"own_panel_with_query", START, HOST "/app/dravik-lab?x=1", HOST "/", ""},
    {"below_own_panel", START, HOST "/app/dravik-lab/settings", HOST "/", ""},
    {"beta_sibling_alone", START, HOST "/app/dravik-lab-beta", "", ""},
    {"beta_sibling_from_entry", START, HOST "/app/dravik-lab-beta", HOST "/", START},
    {"other_panel_from_root", START, HOST "/app/other", HOST "/", START},
    {"other_panel_from_index", START, HOST "/app/other", HOST "/index.html?from=menu", START},
    {"other_panel_from_home", START, HOST "/app/other", HOST "/home", START},
    {"other_panel_from_own_panel", START, HOST "/app/other", START, ""},
    {"other_panel_from_other_panel", START, HOST "/app/other", HOST "/app/third", ""},
    {"other_panel_from_other_host_root", START, HOST "/app/other", "https://www.vexlo.test/", ""},
    {"other_panel_unparsable_referrer", START, HOST "/app/other", "not an address", ""},
    {"api_path", START, HOST "/api/auth/refresh", "", ""},
    {"sign_in_path", START, HOST "/signin", "", ""},
    {"other_host", START, "https://www.vexlo.test/", "", ""},
    {"other_scheme", START, "http://panel.vexlo.test/", "", ""},
    {"other_port", START, "https://panel.vexlo.test:8443/", "", ""},
    {"browser_panel", HOST "/app/browser", HOST "/", "", ""},
    {"below_browser_panel", HOST "/app/browser/tabs?x=1", HOST "/", "", ""},
    {"browser_prefix_is_another_panel", HOST "/app/browsers", HOST "/", "", HOST "/app/browsers"},
    {"start_not_a_panel", HOST "/", HOST "/", "", ""},
    {"start_with_empty_panel_name", HOST "/app/", HOST "/", "", ""},
    {"start_with_double_slash", HOST "/app//x", HOST "/", "", ""},
    {"start_below_its_panel", HOST "/app/dravik-lab/deep?x=1#f", HOST "/", "",
     HOST "/app/dravik-lab/deep?x=1#f"},
    {"start_below_its_panel_sibling_path", HOST "/app/dravik-lab/deep", HOST "/app/dravik-lab/other",
     HOST "/", ""},
    {"start_serialised", "HTTPS://Panel.Vexlo.Test:443/app/dravik-lab", HOST "/", "",
     HOST "/app/dravik-lab"},
    {"start_unparsable", "not an address", HOST "/", "", ""},
    {"start_empty", "", HOST "/", "", ""},
    {"here_unparsable", START, "::", "", ""},
    {"opaque_origins_are_never_the_same", "foo://x/app/panel", "foo://x/", "", ""},
    {"data_start", "data:text/html,<p>x</p>", "data:text/html,<p>y</p>", "", ""},
};

#undef START
#undef HOST

// Calls the decision function directly with made-up addresses, so a single page serves the whole
// table. That page sets no panel address and sits on another host, which keeps the guard's own run
// at document start from navigating.
TEST(ScopeTarget, Table) {
  WebPage page(PageOptions{});
  ASSERT_TRUE(page.load_html(kPage, "https://www.vexlo.test/tests"));
  for (const TargetCase& c : kTargetCases) {
    SCOPED_TRACE(c.name);
    // Dumping each C string as JSON gives a quoted and escaped JavaScript literal, so a row may
    // hold any punctuation without breaking the call.
    const Json got = page.run("return __vxScopeTarget(" + Json(c.start).dump() + ", " +
                              Json(c.here).dump() + ", " + Json(c.ref).dump() + ");");
    // The comparison is between JSON values. If the script throws, run() answers an object with an
    // "error" key, which differs from the string "" too, so a failing call cannot pass as a row
    // that expects no return.
    EXPECT_EQ(got, c.expected);
  }
}

// Waits for the guard's navigation, or makes sure there is none: after two turns of the page's
// task queue, a navigation the guard scheduled at document start has been asked for.
void settle(WebPage& page, bool expect_navigation) {
  // Waiting only when a navigation is expected spares the other cases the full deadline of
  // spin_until. Its answer is dropped here because a missing navigation shows when the caller
  // compares the recorded list.
  if (expect_navigation) {
    spin_until([&] { return !page.navigations().empty(); });
  }
  // Runs in both cases, so a second, unwanted navigation has also been asked for before the caller
  // looks at the list.
  page.run("await new Promise(function (r) { setTimeout(r, 0); }); "
           "await new Promise(function (r) { setTimeout(r, 0); });");
}

// Shared by the top-frame and the address-counter tests. In panel_url an empty optional leaves the
// global unset, whereas an empty string sets it to "".
struct GuardCase {
  const char* name;
  std::optional<std::string> panel_url;
  std::string before;  // set-up script, run before the injected script
  std::string here;
  std::string expected;  // the one navigation the guard asks for, or empty for none
};

// Every case gets a new WebPage, since the guard acts at document start and each view has a
// session storage of its own: a bounce record left by one case cannot count towards the next.
TEST(ScopeGuard, TopFrame) {
  // The last row passes no panel_url, so nothing overwrites the String object made by its set-up
  // script. Such an object prints like the address but is not a primitive string, and the guard
  // must not use it.
  const GuardCase cases[] = {
      {"root_returns_to_start", kStart, "", "https://panel.vexlo.test/", kStart},
      {"index_returns_to_start", kStart, "", "https://panel.vexlo.test/index.html", kStart},
      {"start_in_serialised_form", "HTTPS://Panel.Vexlo.Test/app/dravik-lab?standalone=1", "",
       "https://panel.vexlo.test/", "https://panel.vexlo.test/app/dravik-lab?standalone=1"},
      {"root_with_auth_and_next", kStart, "", "https://panel.vexlo.test/?auth=1&next=%2F", ""},
      {"root_with_ticket", kStart, "", "https://panel.vexlo.test/?ticket=t", ""},
      {"own_panel", kStart, "", "https://panel.vexlo.test/app/dravik-lab", ""},
      {"below_own_panel", kStart, "", "https://panel.vexlo.test/app/dravik-lab/x", ""},
      {"beta_sibling_without_referrer", kStart, "", "https://panel.vexlo.test/app/dravik-lab-beta", ""},
      {"api_path", kStart, "", "https://panel.vexlo.test/api/sso/session?ticket=t", ""},
      {"other_host", kStart, "", "https://www.vexlo.test/", ""},
      {"browser_panel", std::string("https://panel.vexlo.test/app/browser"), "",
       "https://panel.vexlo.test/", ""},
      {"no_panel_url", std::nullopt, "", "https://panel.vexlo.test/", ""},
      {"empty_panel_url", std::string(""), "", "https://panel.vexlo.test/", ""},
      {"panel_url_not_a_string", std::nullopt, "window.__VX_PANEL_URL = new String('" + kStart + "');",
       "https://panel.vexlo.test/", ""},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    PageOptions options;
    options.panel_url = c.panel_url;
    options.before = c.before;
    WebPage page(options);
    // The load of c.here is the test's own and is not recorded. With allow_navigation left false,
    // the guard's request is recorded and refused, so the page stays open for the checks below.
    ASSERT_TRUE(page.load_html(kPage, c.here));
    settle(page, !c.expected.empty());
    const std::vector<std::string> none;
    // Comparing the whole list checks the number of navigations as well as the address.
    EXPECT_EQ(page.navigations(), c.expected.empty() ? none : std::vector<std::string>{c.expected});
    // Checked in the rows without a navigation too: it shows that the script did run, so an empty
    // list means that the guard chose to stay.
    EXPECT_EQ(page.run("return window.__VX_SCOPE_GUARD__;"), true);
  }
}

// A record {n, t} seeded at document start, t relative to now.
std::string seed_record(const std::string& record_js) {
  // record_js is a JavaScript expression and not JSON text. It is evaluated in the page, so
  // Date.now() is the clock the guard reads: "{n: 2, t: Date.now() - 1000}" stores a count of 2
  // that is one second old.
  return "sessionStorage.setItem('vexlo.scope.bounce', JSON.stringify(" + record_js + "));";
}

// The stored record holds n, the returns made in the present chain, and t, the time of the last
// one. With n at 3, an age of 14000 ms still blocks the return and leaves the record alone, while
// 16000 ms allows it and restarts the count at 1. The 14-second row has one second to spare for
// the delay between seeding and the guard's run.
TEST(ScopeGuard, LoopStopInSessionStorage) {
  struct LoopCase {
    const char* name;
    std::string before;
    bool returns;
    int stored_n;  // the count stored afterwards
    bool stored_now;  // whether the stored time is the time of this return
  };
  // Damaged records still lead to a return. A count of 2.9 is cut to 2 and stored as 3; a missing
  // count, a time held as a string and a null record each begin again at 1.
  const LoopCase cases[] = {
      {"first_return", "", true, 1, true},
      {"third_return", seed_record("{n: 2, t: Date.now() - 1000}"), true, 3, true},
      {"fourth_within_15s_not_made", seed_record("{n: 3, t: Date.now() - 1000}"), false, 3, false},
      {"fourth_just_inside_15s_not_made", seed_record("{n: 3, t: Date.now() - 14000}"), false, 3,
       false},
      {"chain_older_than_15s_starts_again", seed_record("{n: 3, t: Date.now() - 16000}"), true, 1,
       true},
      {"count_truncated", seed_record("{n: 2.9, t: Date.now() - 1000}"), true, 3, true},
      {"count_missing", seed_record("{t: Date.now() - 1000}"), true, 1, true},
      {"time_not_a_number", seed_record("{n: 3, t: String(Date.now())}"), true, 1, true},
      {"record_not_an_object", seed_record("null"), true, 1, true},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    PageOptions options;
    options.panel_url = kStart;
    // Taken in the same script just before the guard runs, so the time of a return made by the
    // guard lies very close to it.
    options.before = c.before + "window.__vxLoaded = Date.now();";
    WebPage page(options);
    ASSERT_TRUE(page.load_html(kPage, "https://panel.vexlo.test/"));
    settle(page, c.returns);
    EXPECT_EQ(page.navigations().size(), c.returns ? 1u : 0u);
    // The refused navigation leaves this document and its storage in place to be read. Seeded
    // times are at least 1000 ms old, so the 500 ms tolerance tells an untouched record from a
    // rewritten one.
    const Json stored = page.run(
        "var r = JSON.parse(sessionStorage.getItem('vexlo.scope.bounce'));"
        "return {n: r.n, now: Math.abs(r.t - window.__vxLoaded) < 500};");
    EXPECT_EQ(stored["n"], c.stored_n) << stored;
    EXPECT_EQ(stored["now"], c.stored_now) << stored;
  }
}

// When session storage cannot be used the count travels in the address as vxb.
TEST(ScopeGuard, AddressCounterWhenStorageFails) {
  // Every access to window.sessionStorage throws, so the guard can neither read nor write a
  // record.
  const std::string broken_storage =
      "Object.defineProperty(window, 'sessionStorage', {configurable: true, get: function () {"
      " throw new DOMException('denied', 'SecurityError'); }});";
  // Here reading still works and finds nothing; the failure comes only when the guard stores its
  // count.
  const std::string full_storage =
      "Storage.prototype.setItem = function () {"
      " throw new DOMException('full', 'QuotaExceededError'); };";
  // Storage itself works in this case, but the stored text makes JSON.parse throw.
  const std::string garbage = "sessionStorage.setItem('vexlo.scope.bounce', '{not json');";
  // The chain read from the rows: no vxb leads to vxb=1, vxb=1 leads to vxb=2, and vxb=2 or more
  // ends it. A vxb without digits counts as none. A start that already carries vxb=7 has that
  // value replaced where it stands, giving ?vxb=2&x=1 and not a second vxb.
  const GuardCase cases[] = {
      {"unparsable_record", kStart, garbage, "https://panel.vexlo.test/", kStart + "&vxb=1"},
      {"unparsable_record_second", kStart, garbage, "https://panel.vexlo.test/?vxb=1",
       kStart + "&vxb=2"},
      {"unparsable_record_third_not_made", kStart, garbage, "https://panel.vexlo.test/?vxb=2", ""},
      {"storage_unavailable", kStart, broken_storage, "https://panel.vexlo.test/", kStart + "&vxb=1"},
      {"storage_unavailable_counter_later_in_query", kStart, broken_storage,
       "https://panel.vexlo.test/?x=1&vxb=1", kStart + "&vxb=2"},
      {"storage_unavailable_large_counter", kStart, broken_storage,
       "https://panel.vexlo.test/index.html?vxb=17", ""},
      {"storage_unavailable_counter_without_digits", kStart, broken_storage,
       "https://panel.vexlo.test/?vxb=", kStart + "&vxb=1"},
      {"storage_full", kStart, full_storage, "https://panel.vexlo.test/", kStart + "&vxb=1"},
      {"start_carrying_a_counter", std::string("https://panel.vexlo.test/app/dravik-lab?vxb=7&x=1"),
       broken_storage, "https://panel.vexlo.test/?vxb=1",
       "https://panel.vexlo.test/app/dravik-lab?vxb=2&x=1"},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.name);
    PageOptions options;
    options.panel_url = c.panel_url;
    options.before = page_recorders() + c.before;
    WebPage page(options);
    ASSERT_TRUE(page.load_html(kPage, c.here));
    settle(page, !c.expected.empty());
    const std::vector<std::string> none;
    EXPECT_EQ(page.navigations(), c.expected.empty() ? none : std::vector<std::string>{c.expected});
    // The storage failures must stay inside the guard, so the page's error list has to be exactly
    // empty.
    EXPECT_EQ(page.run("return __vxErrors;"), Json::array());
  }
}

// The refused navigation keeps the same document, so the globals of the first run are still there
// when the script runs again. A second pass through the guard would show as another navigation and
// a stored count of 2.
TEST(ScopeGuard, RunningTheScriptAgainDoesNothing) {
  PageOptions options;
  options.panel_url = kStart;
  WebPage page(options);
  ASSERT_TRUE(page.load_html(kPage, "https://panel.vexlo.test/"));
  settle(page, true);
  ASSERT_EQ(page.navigations().size(), 1u);
  // Calling eval through (0, eval) runs the text in the global scope instead of inside run()'s
  // wrapper function. The dump turns the whole script source into one string literal.
  page.run("(0, eval)(" + Json(std::string(scripts::injected_script())).dump() + ");");
  settle(page, false);
  EXPECT_EQ(page.navigations().size(), 1u);
  EXPECT_EQ(page.run("return JSON.parse(sessionStorage.getItem('vexlo.scope.bounce')).n;"), 1);
}

// Whatever goes wrong inside the guard, the page's own script runs and sees no error.
TEST(ScopeGuard, NeverBreaksThePage) {
  // Each set-up breaks something the guard may call. The json_broken row first keeps the real
  // functions in __vxJson, from which options.after puts them back.
  const struct {
    const char* name;
    const char* before;
  } cases[] = {
      {"url_parser_throws", "window.URL = function () { throw new Error('no parser'); };"},
      {"storage_and_counter_fail",
       "Object.defineProperty(window, 'sessionStorage', {get: function () { throw new Error('x'); }});"
       "URLSearchParams.prototype.set = function () { throw new Error('no set'); };"},
      {"panel_url_getter_throws",
       "Object.defineProperty(window, '__VX_PANEL_URL', {get: function () { throw new Error('x'); }});"},
      {"json_broken", "window.__vxJson = {parse: JSON.parse, stringify: JSON.stringify};"
                      "JSON.parse = function () { throw new Error('x'); };"
                      "JSON.stringify = function () { throw new Error('x'); };"
                      "URLSearchParams.prototype.set = function () { throw new Error('no set'); };"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageOptions options;
    options.before = page_recorders() + c.before;
    // The getter row defines the global without a setter, so a plain assignment would not replace
    // it; that row leaves the assignment out.
    options.before += std::string(c.name) == "panel_url_getter_throws"
                          ? ""
                          : "window.__VX_PANEL_URL = " + Json(kStart).dump() + ";";
    // The test's own reading of results needs JSON back.
    options.after = "if (window.__vxJson) { JSON.parse = __vxJson.parse; JSON.stringify = __vxJson.stringify; }";
    WebPage page(options);
    // The page's own script runs after the user script at document start, so __pageRan shows that
    // the guard's trouble did not stop it.
    ASSERT_TRUE(page.load_html("<!doctype html><script>window.__pageRan = true;</script>",
                               "https://panel.vexlo.test/"));
    // Whether the guard navigates is not checked in this test, so there is nothing to wait for
    // beyond the two turns.
    settle(page, false);
    EXPECT_EQ(page.run("return [window.__pageRan === true, __vxErrors];"),
              Json::parse("[true, []]"));
  }
}

}  // namespace
}  // namespace scripts_test
