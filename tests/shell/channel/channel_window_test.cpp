// The command channel end to end: pages in a real web view call __VEXLO_SHELL__.core.invoke, the request
// goes through the real command scheme, the access check and the router, and the answer settles the
// page's promise. Runs under a display of its own (tests/support/with_display.sh).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "shell/application.h"
#include "shell/context.h"
#include "shell/main_thread.h"
#include "shell/runtime.h"
#include "channel/events.h"
#include "window/channel_host.h"
#include "tests/shell/window/test_app.h"

namespace {

using namespace shell_test;
using namespace std::chrono_literals;
using shell::ApplicationHandle;
using shell::Json;
using shell::Window;

// Each test starts an application through run(), which keeps the main loop on the test's own
// thread and the test body on a worker. The body creates windows, evaluates scripts in their pages
// and compares what the promises settled with. channel_context() decides what the access check
// grants, and test_handler() answers the commands that are the program's own. A body has to
// request the exit as its last step, because run() returns only when the loop has ended; the exit
// code then tells a finished body (0) from a failed one (98) or a hung one (99).
constexpr const char* kPanelBase = "https://panel.vexlo.test/app/dravik-lab";
// No grant in channel_context() names this origin, so a command that works from kPanelBase has to
// be refused here.
constexpr const char* kForeignBase = "https://foreign.test/page";

// The program's side: one plain function, as the real dispatcher is.
// Set by the "slow" task once it has given its answer.
std::atomic<bool> g_slow_answered{false};

// The return value says whether the command was taken, not whether it was answered: false makes
// the page read "not found", while true with an unused resolver makes it read "ended without an
// answer".
bool test_handler(shell::CommandCall& invoke) {
  const std::string& c = invoke.command;
  if (c == "echo") {
    invoke.resolver.resolve(invoke.args.json());
  } else if (c == "caller") {
    invoke.resolver.resolve(Json{{"origin", invoke.origin}, {"window", invoke.window.label()}});
  } else if (c == "bytes") {
    // The sum checks the contents as well as the length: 1, 2 and 250 give 253. A lone 250 is not
    // valid UTF-8, so a detour through text would show up here.
    std::uint64_t sum = 0;
    for (auto b : invoke.args.bytes()) sum += b;
    invoke.resolver.resolve(Json{{"bytes", invoke.args.is_bytes()}, {"size", invoke.args.bytes().size()}, {"sum", sum}});
  } else if (c == "need_text") {
    // The same error path serves two cases, a missing key and a call whose payload is raw bytes;
    // the error's text becomes the rejection as it stands.
    auto text = invoke.args.required_string("text");
    if (!text) invoke.resolver.reject(text.error());
    else invoke.resolver.resolve(Json(text->size()));
  } else if (c == "later" || c == "slow") {
    // Moving the resolver out of the call is what lets the answer come after the handler has
    // returned. The shared_ptr lets the task be copied without copying the resolver.
    auto resolver = std::make_shared<shell::Resolver>(std::move(invoke.resolver));
    // 400ms leaves a test the time to close the window or replace the page before the answer
    // comes; 20ms is for an answer that is merely not immediate.
    const auto delay = c == "slow" ? 400ms : 20ms;
    // c is a reference into the call, which the task may outlive, so the task captures the result
    // of the comparison by value.
    const bool slow = c == "slow";
    shell::Runtime::get().spawn([resolver, delay, slow] {
      std::this_thread::sleep_for(delay);
      // The text reports which thread gave the answer, so the row that expects "from a worker"
      // also fails if the task was run on the main thread.
      resolver->resolve(shell::is_main_thread() ? "wrong thread" : "from a worker");
      // Set after resolve() has returned. The other way round, a test could see true and go on
      // before the answer was given.
      if (slow) g_slow_answered = true;
    });
  } else if (c == "forgotten") {
    // Took the call and never answers; the channel drops the resolver when the handler returns.
  } else if (c == "forgotten_in_task") {
    // The handler's own pointer and the task's copy share one resolver; it is dropped unanswered
    // when the last of them goes, whichever thread that happens on.
    auto resolver = std::make_shared<shell::Resolver>(std::move(invoke.resolver));
    shell::Runtime::get().spawn([resolver]() mutable { resolver.reset(); });
  } else if (c == "throws") {
    // The resolver is still in the call when the exception leaves the handler, so the page gets
    // the same rejection as for a handler that forgot to answer.
    throw std::runtime_error("a handler bug");
  } else {
    return false;
  }
  return true;
}

// Builds one grant, limited to windows labelled "main" and to either the app's own pages or the
// remote pages that match a URL pattern.
shell::acl::ExecutionContext grant(std::variant<shell::acl::ExecutionContext::Local, std::string> where) {
  shell::acl::ExecutionContext ctx;
  // A window with another label gets nothing from these grants, which is what the event test
  // relies on for its second window.
  ctx.windows = {shell::acl::Glob("main")};
  if (std::holds_alternative<std::string>(where)) {
    const std::string& text = std::get<std::string>(where);
    auto pattern = weburl::UrlPattern::parse(text);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return. After a bad pattern the context keeps its default and the test is already marked as
    // failed.
    EXPECT_TRUE(pattern) << text;
    if (pattern) ctx.context = shell::acl::ExecutionContext::Remote{std::move(pattern).value(), text};
  } else {
    ctx.context = shell::acl::ExecutionContext::Local{};
  }
  return ctx;
}

shell::ApplicationContext channel_context() {
  shell::ApplicationContext context = test_context();
  // The identifier, name and version are the values the plugin:app rows of kAppPageRows expect;
  // version {1, 2, 3} is answered as "1.2.3".
  context.config.identifier = "test.shell.channel";
  context.package_info.name = "channel-test";
  context.package_info.version = shell::SemVer{1, 2, 3, {}, {}};
  // This puts __VEXLO_SHELL__ into the pages; every script expression in these tests goes through
  // it.
  context.global_api_scripts = {std::string(shell::global_api_script())};
  shell::acl::ResolvedCapability capability;
  // Some names are granted although nothing answers them, such as granted_but_unhandled and
  // plugin:window|no_such_getter: they must pass the access check to reach the "not found" answer.
  // The commands secret and plugin:window|close are left out so that their rows are refused by the
  // check itself.
  for (const char* command :
       {"echo", "caller", "bytes", "need_text", "later", "slow", "forgotten", "forgotten_in_task", "throws",
        "granted_but_unhandled", "plugin:app|name", "plugin:app|version", "plugin:app|identifier",
        "plugin:app|shell_version", "plugin:app|bundle_type", "plugin:window|title", "plugin:window|inner_size",
        "plugin:window|scale_factor", "plugin:window|is_visible", "plugin:window|get_all_windows",
        "plugin:window|no_such_getter", "plugin:image|new", "plugin:event|listen", "plugin:event|unlisten",
        "plugin:event|emit", "plugin:event|emit_to"}) {
    // Two grants for each command, one for app pages and one for the panel's origin. The pattern
    // names no path and still has to cover kPanelBase, which has one.
    capability.allowed[command] = {grant(shell::acl::ExecutionContext::Local{}),
                                   grant(std::string("https://panel.vexlo.test"))};
  }
  context.authority = shell::acl::Authority({}, std::move(capability));
  return context;
}

// The label matters most, since the grants go by it. The title and the size of 640 by 480 are
// asserted by tests, so a change here has to be made there too.
shell::WindowOptions window_options(std::string label) {
  shell::WindowOptions o;
  o.label = std::move(label);
  o.title = "channel test";
  o.inner_size = {640, 480};
  o.page = shell::AppPage{"index.html"};
  return o;
}

// JSON text with the keys of every object sorted, so that answers compare as text.
std::string canonical(const std::string& json) {
  // With the third argument false a parse error gives a discarded value instead of an exception.
  // Text that is no JSON is then returned unchanged, and the failed comparison shows it.
  Json parsed = Json::parse(json, nullptr, false);
  return parsed.is_discarded() ? json : parsed.dump();
}

// The settled promise of one invoke, as {"ok": value} or {"err": value}.
std::string settle(const Window& window, const std::string& invoke_expression) {
  // The expression is pasted into the script as code. The catch turns a rejection into an ordinary
  // value, for example {"err":"window not found"}, so the "script failed" branch is left for
  // scripts that could not be run at all.
  auto r = run_async(window, "try { return {ok: await " + invoke_expression + "}; } catch (e) { return {err: e}; }");
  return r ? canonical(*r) : "script failed: " + r.error().text;
}

// The markup comes from the string and base only gives the document its address and origin, so a
// page of a remote origin needs no server. Returns false if the load could not be started or
// loaded() did not see the address.
bool load_html(const Window& window, const std::string& html, const std::string& base) {
  auto started = window.with_native_view([&](WebKitWebView* view) { webkit_web_view_load_html(view, html.c_str(), base.c_str()); });
  return started && loaded(window, base);
}

// Builds the app with the test handler and runs it; `body` runs on a thread of its own once the
// loop is ready and ends the loop. A watchdog ends a run that hangs with code 99.
int run(std::function<void(ApplicationHandle)> body) {
  // Declared outside the start callback so that it can be joined after the loop has ended.
  std::thread worker;
  shell::ApplicationBuilder builder;
  builder.on_command(test_handler);
  // The callback captures run()'s locals by reference, which holds because built->run() returns
  // before they go.
  builder.on_start([&](ApplicationHandle& app) -> shell::Result<void> {
    // The timer fires on the main loop, so it works while the body is stuck on its own thread. It
    // owns a heap copy of the handle, freed by the destroy function when the source goes.
    g_timeout_add_seconds_full(
        G_PRIORITY_DEFAULT, 120,
        [](gpointer data) -> gboolean {
          ADD_FAILURE() << "the test did not end its app in time";
          (void)static_cast<ApplicationHandle*>(data)->request_exit(99);
          return G_SOURCE_REMOVE;
        },
        new ApplicationHandle(app), [](gpointer data) { delete static_cast<ApplicationHandle*>(data); });
    // The body blocks while it waits for loads and scripts, and those need the main loop; on the
    // loop's thread it would wait for itself. Body and handle are captured by value because the
    // thread outlives this callback.
    worker = std::thread([body, app] {
      body(app);
      // A body that stopped at a failed assertion has not ended the loop.
      if (::testing::Test::HasFailure()) (void)app.request_exit(98);
    });
    return {};
  });
  auto built = builder.build(channel_context());
  // The -1 also fails the caller's comparison with 0.
  if (!built) {
    ADD_FAILURE() << built.error().text;
    return -1;
  }
  const int code = built->run();
  // The body may use locals of the test by reference, so it has to be finished before run()
  // returns. Destroying a thread that is still joinable would also end the process.
  if (worker.joinable()) worker.join();
  return code;
}

// The settled text is compared exactly, so it has to be in the form canonical() writes: sorted
// keys and no spaces.
struct InvokeRow {
  const char* name;
  const char* expression;
  const char* settled;
};

// The rows run in this order in one page, so each row after a dropped resolver or a throwing
// handler also shows that the channel still works. The error texts tell the stages apart: "not
// allowed by ACL" comes from the check, "not found" from a granted name without an answer.
const InvokeRow kAppPageRows[] = {
    {"json_arguments", "__VEXLO_SHELL__.core.invoke('echo', {text: 'salam', n: 1.5, list: [1, null]})",
     R"({"ok":{"list":[1,null],"n":1.5,"text":"salam"}})"},
    {"no_arguments", "__VEXLO_SHELL__.core.invoke('echo')", R"({"ok":{}})"},
    {"the_calling_frame_and_window", "__VEXLO_SHELL__.core.invoke('caller')",
     R"({"ok":{"origin":"app://localhost","window":"main"}})"},
    {"raw_bytes", "__VEXLO_SHELL__.core.invoke('bytes', new Uint8Array([1, 2, 250]))",
     R"({"ok":{"bytes":true,"size":3,"sum":253}})"},
    {"argument_error_text", "__VEXLO_SHELL__.core.invoke('need_text', {})",
     R"({"err":"command need_text missing required key text"})"},
    {"bytes_where_a_value_is_needed", "__VEXLO_SHELL__.core.invoke('need_text', new Uint8Array([1]))",
     R"({"err":"command need_text expected a value for key text but the IPC call used a bytes payload"})"},
    {"answered_from_a_worker", "__VEXLO_SHELL__.core.invoke('later')", R"({"ok":"from a worker"})"},
    {"not_granted", "__VEXLO_SHELL__.core.invoke('secret')", R"({"err":"Command secret not allowed by ACL"})"},
    {"granted_but_unhandled", "__VEXLO_SHELL__.core.invoke('granted_but_unhandled')",
     R"({"err":"Command granted_but_unhandled not found"})"},
    {"dropped_by_the_handler", "__VEXLO_SHELL__.core.invoke('forgotten')",
     R"({"err":"command forgotten ended without an answer"})"},
    {"dropped_by_a_task", "__VEXLO_SHELL__.core.invoke('forgotten_in_task')",
     R"({"err":"command forgotten_in_task ended without an answer"})"},
    {"handler_that_throws", "__VEXLO_SHELL__.core.invoke('throws')", R"({"err":"command throws ended without an answer"})"},
    {"app_name", "__VEXLO_SHELL__.core.invoke('plugin:app|name')", R"({"ok":"channel-test"})"},
    {"app_version", "__VEXLO_SHELL__.core.invoke('plugin:app|version')", R"({"ok":"1.2.3"})"},
    {"app_identifier", "__VEXLO_SHELL__.core.invoke('plugin:app|identifier')", R"({"ok":"test.shell.channel"})"},
    {"shell_version", "__VEXLO_SHELL__.core.invoke('plugin:app|shell_version')", R"({"ok":"1.0.0"})"},
    {"bundle_type", "__VEXLO_SHELL__.core.invoke('plugin:app|bundle_type')", R"({"ok":null})"},
    {"window_title", "__VEXLO_SHELL__.core.invoke('plugin:window|title')", R"({"ok":"channel test"})"},
    {"window_visible", "__VEXLO_SHELL__.core.invoke('plugin:window|is_visible')", R"({"ok":true})"},
    {"all_windows", "__VEXLO_SHELL__.core.invoke('plugin:window|get_all_windows')", R"({"ok":["main"]})"},
    {"another_windows_title_that_is_not_there", "__VEXLO_SHELL__.core.invoke('plugin:window|title', {label: 'nope'})",
     R"({"err":"window not found"})"},
    {"granted_shell_name_without_a_command", "__VEXLO_SHELL__.core.invoke('plugin:window|no_such_getter')",
     R"({"err":"Command plugin:window|no_such_getter not found"})"},
    {"shell_command_not_granted", "__VEXLO_SHELL__.core.invoke('plugin:window|close')",
     R"({"err":"Command plugin:window|close not allowed by ACL"})"},
    {"unsupported_family", "__VEXLO_SHELL__.core.invoke('plugin:image|new')",
     R"({"err":"the image API is not supported by this shell"})"},
};

TEST(ChannelWindow, InvokeFromAnAppPageGoesThroughTheRealScheme) {
  const int code = run([](ApplicationHandle app) {
    auto window = app.create_window(window_options("main"));
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(loaded(*window, "app://localhost/index.html"));
    // EXPECT lets the remaining rows run after a mismatch.
    for (const InvokeRow& row : kAppPageRows) EXPECT_EQ(settle(*window, row.expression), row.settled) << row.name;
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ChannelWindow, InnerSizeIsInPhysicalPixels) {
  const int code = run([](ApplicationHandle app) {
    auto window = app.create_window(window_options("main"));
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(loaded(*window, "app://localhost/index.html"));
    const std::string answer = settle(*window, "__VEXLO_SHELL__.core.invoke('plugin:window|inner_size')");
    const std::string scale = settle(*window, "__VEXLO_SHELL__.core.invoke('plugin:window|scale_factor')");
    // The size below is right only for this scale: at 1 physical and logical pixels are equal,
    // while at 2 the window would measure 1280 by 960.
    EXPECT_EQ(scale, R"({"ok":1})");
    EXPECT_EQ(answer, R"({"ok":{"height":480,"width":640}})");
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// The access check sees the origin of the frame that calls, not the window's address.
TEST(ChannelWindow, TheOriginDecides) {
  struct Row {
    const char* name;
    const char* base;
    const char* settled;
  };
  // Both rows use the same window and the same command, so the base address is the only thing that
  // can change the outcome.
  const Row rows[] = {
      {"granted_remote_origin", kPanelBase, R"({"ok":{"origin":"https://panel.vexlo.test","window":"main"}})"},
      {"foreign_origin", kForeignBase, R"({"err":"Command caller not allowed by ACL"})"},
  };
  const int code = run([&](ApplicationHandle app) {
    auto window = app.create_window(window_options("main"));
    ASSERT_TRUE(window) << window.error().text;
    for (const Row& row : rows) {
      ASSERT_TRUE(load_html(*window, "<!doctype html><title>remote</title>", row.base)) << row.name;
      EXPECT_EQ(settle(*window, "__VEXLO_SHELL__.core.invoke('caller')"), row.settled) << row.name;
    }
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// A frame with an opaque origin inside a granted page gets nothing of what the page may call.
TEST(ChannelWindow, AFrameInsideAGrantedPageIsCheckedByItsOwnOrigin) {
  // A sandbox without allow-same-origin is what makes the frame's origin opaque. The page installs
  // its message listener before the iframe is parsed, so the answer cannot be missed. The frame
  // calls fetch itself, which means that the refusal comes from the command scheme and not from
  // the API script, and it reports a failed fetch too, so that the promise settles either way.
  const std::string html = R"(<!doctype html><script>
    window.__frameAnswer = new Promise(function (resolve) {
      window.addEventListener('message', function (e) { resolve(e.data); });
    });
    </script><iframe sandbox="allow-scripts" srcdoc="<script>
      fetch('vexlo-shell://command/echo', {method: 'POST', body: '{}', headers: {'Content-Type': 'application/json'}})
        .then(function (r) { return r.text().then(function (t) { parent.postMessage({status: r.status, text: t}, '*'); }); })
        .catch(function (e) { parent.postMessage({failed: String(e)}, '*'); });
    </script>"></iframe>)";
  const int code = run([&](ApplicationHandle app) {
    auto window = app.create_window(window_options("main"));
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(load_html(*window, html, kPanelBase));
    auto answer = run_async(*window, "return await window.__frameAnswer;");
    ASSERT_TRUE(answer) << answer.error().text;
    // The body is itself JSON, a quoted string, and is quoted once more inside the message; hence
    // the escaped quotes.
    EXPECT_EQ(*answer, R"({"status":400,"text":"\"Command echo not allowed by ACL\""})");
    // while the page itself may call it
    EXPECT_EQ(settle(*window, "__VEXLO_SHELL__.core.invoke('echo', {a: 1})"), R"({"ok":{"a":1}})");
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ChannelWindow, EventsReachListeningPagesOnlyAsData) {
  const int code = run([](ApplicationHandle app) {
    auto main = app.create_window(window_options("main"));
    ASSERT_TRUE(main) << main.error().text;
    auto other = app.create_window(window_options("vexlo-game"));  // granted nothing
    ASSERT_TRUE(other) << other.error().text;
    ASSERT_TRUE(loaded(*main, "app://localhost/index.html"));
    ASSERT_TRUE(loaded(*other, "app://localhost/index.html"));

    // __got is created before listen is called, so a refused window still has an empty list to
    // read. The second handler of then() turns the refusal into the script's result.
    const char* listen = R"(
      window.__got = [];
      return await __VEXLO_SHELL__.event.listen('vexlo://update-progress', function (e) { window.__got.push(e.payload); })
        .then(function () { return 'listening'; }, function (e) { return e; });)";
    EXPECT_EQ(*run_async(*main, listen), R"("listening")");
    EXPECT_EQ(*run_async(*other, listen), R"("Command plugin:event|listen not allowed by ACL")");

    // A payload that would be code if it were spliced into a script stays a string.
    const Json payload = {{"received", 512}, {"total", 4096}, {"percent", 13}, {"note", "'); window.__pwned = 1; ('"}};
    ASSERT_TRUE(app.emit_to_all("vexlo://update-progress", payload));
    // Nobody listens for this name; if names were not compared, a 1 would turn up in the list.
    ASSERT_TRUE(app.emit_to_all("something-else", Json(1)));
    auto got = [&](const Window& w) {
      auto r = run_async(w, "return window.__got;");
      return r ? canonical(*r) : r.error().text;
    };
    // dump() writes sorted keys, the same form got() returns, so the two can be compared as text.
    const std::string expected = "[" + payload.dump() + "]";
    // Events arrive some time after the emit returns, so the list is polled. The check after the
    // loop reports the last state if the time runs out.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (got(*main) != expected && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(got(*main), expected);
    EXPECT_EQ(*run_async(*main, "return window.__pwned === undefined;"), "true");
    EXPECT_EQ(got(*other), "[]");

    // emit from the page reaches the listeners too, and unlisten ends it.
    EXPECT_EQ(settle(*main, "__VEXLO_SHELL__.event.emit('vexlo://update-progress', 7)"), R"({"ok":null})");
    EXPECT_EQ(settle(*main, "__VEXLO_SHELL__.event.emitTo('main', 'vexlo://update-progress', 8)"), R"({"ok":null})");
    // The list is never cleared, so the two new payloads follow the first one, in the order in
    // which the emits were awaited.
    const std::string after_emit = "[" + payload.dump() + ",7,8]";
    const auto deadline2 = std::chrono::steady_clock::now() + 10s;
    while (got(*main) != after_emit && std::chrono::steady_clock::now() < deadline2) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(got(*main), after_emit);
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

TEST(ChannelWindow, ListenersEndWithTheirDocument) {
  const int code = run([](ApplicationHandle app) {
    auto main = app.create_window(window_options("main"));
    ASSERT_TRUE(main) << main.error().text;
    ASSERT_TRUE(loaded(*main, "app://localhost/index.html"));
    // The count is read on the main thread and for the web view, not for a document; the same view
    // is asked before and after a navigation.
    auto count = [&] {
      return *shell::run_on_main([&] { return shell::detail::listener_count(shell::detail::native_webview(*main)); });
    };
    const char* listen = R"(
      window.__got = [];
      await __VEXLO_SHELL__.event.listen('ping', function (e) { window.__got.push(e.id); });
      await __VEXLO_SHELL__.event.listen('pong', function (e) { window.__got.push(e.id); });
      return 'ok';)";
    ASSERT_EQ(*run_async(*main, listen), R"("ok")");
    EXPECT_EQ(count(), 2u);
    // Same window and same web view, new document: the count can fall from 2 to 0 only if
    // registrations end with the document that made them.
    ASSERT_TRUE(load_html(*main, "<!doctype html><title>next</title>", "app://localhost/next.html"));
    EXPECT_EQ(count(), 0u) << "the old document's registrations outlived it";

    // unlisten removes the page's own registration only
    const char* listen_then_unlisten = R"(
      const off = await __VEXLO_SHELL__.event.listen('ping', function () {});
      await __VEXLO_SHELL__.event.listen('ping', function () {});
      await off();
      return 'ok';)";
    ASSERT_EQ(*run_async(*main, listen_then_unlisten), R"("ok")");
    EXPECT_EQ(count(), 1u);
    (void)app.request_exit(0);
  });
  EXPECT_EQ(code, 0);
}

// A task that answers after its page is gone must not touch what went with it: the window was
// closed (the web view is destroyed), or the page navigated away (the request was cancelled).
TEST(ChannelWindow, AnAnswerForAPageThatIsGoneIsDropped) {
  enum class Gone { WindowClosed, PageReplaced };
  for (Gone gone : {Gone::WindowClosed, Gone::PageReplaced}) {
    SCOPED_TRACE(gone == Gone::WindowClosed ? "window closed" : "page replaced");
    // The flag is still true from the previous round; without the reset the second round would not
    // wait for its own task.
    g_slow_answered = false;
    const int code = run([gone](ApplicationHandle app) {
      // The loop ends with the last window; this one keeps it running.
      auto keeper = app.create_window(window_options("keeper"));
      ASSERT_TRUE(keeper) << keeper.error().text;
      auto window = app.create_window(window_options("main"));
      ASSERT_TRUE(window) << window.error().text;
      ASSERT_TRUE(loaded(*window, "app://localhost/index.html"));
      // The promise is not awaited, so the script returns while the task still has most of its
      // 400ms to go, and the page can be removed under it.
      auto fired = run_async(*window, "__VEXLO_SHELL__.core.invoke('slow'); return 'sent';");
      ASSERT_TRUE(fired && *fired == R"("sent")");
      if (gone == Gone::WindowClosed) {
        ASSERT_TRUE(window->close());
      } else {
        ASSERT_TRUE(load_html(*window, "<!doctype html><title>next</title>", "app://localhost/next.html"));
      }
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      while (!g_slow_answered && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
      ASSERT_TRUE(g_slow_answered);
      // The answer was posted to the main loop before this runs there.
      ASSERT_TRUE(shell::run_on_main([] {}));
      // After a navigation the old handle is still good. After a close a new window takes over,
      // and it has to be called "main" again because the grants go by that label.
      std::optional<Window> next = *window;
      if (gone == Gone::WindowClosed) {
        auto again = app.create_window(window_options("main"));
        ASSERT_TRUE(again) << again.error().text;
        ASSERT_TRUE(loaded(*again, "app://localhost/index.html"));
        next = *again;
      }
      // A call that works shows more than the absence of a crash: the channel still serves
      // requests after it dropped the late answer.
      EXPECT_EQ(settle(*next, "__VEXLO_SHELL__.core.invoke('echo', {still: 'working'})"), R"({"ok":{"still":"working"}})");
      (void)app.request_exit(0);
    });
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
