// The desktop bridge in a real WebKitGTK page: the page speaks the window-message protocol, the
// fake shell API records which commands the bridge invokes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripts/injected_script.h"
#include "tests/scripts/fake_shell_api.h"
#include "tests/scripts/web_page.h"

namespace scripts_test {
namespace {

const std::string kPanelPage = "https://panel.vexlo.test/app/dravik-lab?standalone=1&sv=1.0.0.2";
const std::string kPanelOrigin = "https://panel.vexlo.test";
const std::string kBlankPage = "<!doctype html><title>page</title><p>page</p>";

using Json = nlohmann::json;

PageOptions with_shell_api() {
  PageOptions options;
  options.before = page_recorders() + page_helpers() + fake_shell_api();
  return options;
}

Json commands(WebPage& page) { return page.run("return __vxCalls.map(function (c) { return c.cmd; });"); }

Json strings(std::vector<std::string> items) { return Json(std::move(items)); }

TEST(DesktopBridge, MarksEveryPageAsDesktopWithOrWithoutTheShellApi) {
  for (bool api : {true, false}) {
    SCOPED_TRACE(api ? "with the shell API" : "without the shell API");
    PageOptions options = api ? with_shell_api() : PageOptions{};
    WebPage page(options);
    ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
    EXPECT_EQ(page.run("return [window.__VEXLO_DESKTOP__, window.__VEXLO_DESKTOP_BRIDGE_INSTALLED__];"),
              Json::parse("[true, true]"));
  }
}

struct SpeakCase {
  const char* name;
  const char* message;   // JS expression: the message data
  const char* expected;  // JS expression: {text, lang, rate} handed to tts_speak, or null for no call
};

// Cut to 400 UTF-16 units first, then trimmed; language and rate fall back when not usable.
const SpeakCase kSpeakCases[] = {
    {"all_given", "{type: 'vexlo.tts.speak', text: 'hello', lang: 'en-US', rate: 1.5}",
     "{text: 'hello', lang: 'en-US', rate: 1.5}"},
    {"persian_text_trimmed", "{type: 'vexlo.tts.speak', text: '  سلام دنیا \\n'}",
     "{text: 'سلام دنیا', lang: 'fa-IR', rate: 1}"},
    {"unicode_blanks_trimmed", "{type: 'vexlo.tts.speak', text: '\\u00a0\\u2003hi\\u3000'}",
     "{text: 'hi', lang: 'fa-IR', rate: 1}"},
    {"cut_to_400", "{type: 'vexlo.tts.speak', text: 'a'.repeat(500)}",
     "{text: 'a'.repeat(400), lang: 'fa-IR', rate: 1}"},
    {"exactly_400_kept", "{type: 'vexlo.tts.speak', text: 'b'.repeat(400)}",
     "{text: 'b'.repeat(400), lang: 'fa-IR', rate: 1}"},
    {"blanks_at_the_cut_trimmed", "{type: 'vexlo.tts.speak', text: 'a'.repeat(397) + '   tail'}",
     "{text: 'a'.repeat(397), lang: 'fa-IR', rate: 1}"},
    {"leading_blanks_count_towards_400", "{type: 'vexlo.tts.speak', text: '    ' + 'c'.repeat(500)}",
     "{text: 'c'.repeat(396), lang: 'fa-IR', rate: 1}"},
    {"surrogate_pair_split_at_400",
     "{type: 'vexlo.tts.speak', text: 'a'.repeat(399) + '\\uD83D\\uDE00z'}",
     "{text: 'a'.repeat(399) + '\\uD83D', lang: 'fa-IR', rate: 1}"},
    {"surrogate_pair_ending_at_400",
     "{type: 'vexlo.tts.speak', text: 'a'.repeat(398) + '\\uD83D\\uDE00z'}",
     "{text: 'a'.repeat(398) + '\\uD83D\\uDE00', lang: 'fa-IR', rate: 1}"},
    {"only_blanks", "{type: 'vexlo.tts.speak', text: '   \\n\\t  '}", "null"},
    {"empty_text", "{type: 'vexlo.tts.speak', text: ''}", "null"},
    {"blanks_fill_the_first_400", "{type: 'vexlo.tts.speak', text: ' '.repeat(400) + 'late words'}",
     "null"},
    {"text_not_a_string", "{type: 'vexlo.tts.speak', text: 42}", "null"},
    {"text_missing", "{type: 'vexlo.tts.speak', lang: 'en-US'}", "null"},
    {"empty_language_kept", "{type: 'vexlo.tts.speak', text: 'x', lang: ''}",
     "{text: 'x', lang: '', rate: 1}"},
    {"language_not_a_string", "{type: 'vexlo.tts.speak', text: 'x', lang: 7}",
     "{text: 'x', lang: 'fa-IR', rate: 1}"},
    {"language_null", "{type: 'vexlo.tts.speak', text: 'x', lang: null}",
     "{text: 'x', lang: 'fa-IR', rate: 1}"},
    {"rate_zero", "{type: 'vexlo.tts.speak', text: 'x', rate: 0}", "{text: 'x', lang: 'fa-IR', rate: 1}"},
    {"rate_negative", "{type: 'vexlo.tts.speak', text: 'x', rate: -1}",
     "{text: 'x', lang: 'fa-IR', rate: 1}"},
    {"rate_above_two", "{type: 'vexlo.tts.speak', text: 'x', rate: 3}",
     "{text: 'x', lang: 'fa-IR', rate: 1}"},
    {"rate_just_above_two", "{type: 'vexlo.tts.speak', text: 'x', rate: 2.0001}",
     "{text: 'x', lang: 'fa-IR', rate: 1}"},
    {"rate_as_string", "{type: 'vexlo.tts.speak', text: 'x', rate: '1.5'}",
     "{text: 'x', lang: 'fa-IR', rate: 1}"},
    {"rate_nan", "{type: 'vexlo.tts.speak', text: 'x', rate: NaN}", "{text: 'x', lang: 'fa-IR', rate: 1}"},
    {"rate_infinite", "{type: 'vexlo.tts.speak', text: 'x', rate: Infinity}",
     "{text: 'x', lang: 'fa-IR', rate: 1}"},
    {"rate_exactly_two", "{type: 'vexlo.tts.speak', text: 'x', rate: 2}",
     "{text: 'x', lang: 'fa-IR', rate: 2}"},
    {"rate_small", "{type: 'vexlo.tts.speak', text: 'x', rate: 0.25}",
     "{text: 'x', lang: 'fa-IR', rate: 0.25}"},
    {"rate_missing", "{type: 'vexlo.tts.speak', text: 'x'}", "{text: 'x', lang: 'fa-IR', rate: 1}"},
};

TEST(DesktopBridge, SpeakArguments) {
  WebPage page(with_shell_api());
  for (const SpeakCase& c : kSpeakCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
    // Compared in the page: a text cut inside a surrogate pair is not valid JSON text.
    const Json got = page.run(std::string("__vxSend(") + c.message + ");\n" +
                              "await __vxSettle();\n"
                              "var expected = " + c.expected + ";\n" + R"js(
var cmds = __vxCalls.map(function (c) { return c.cmd; });
if (expected === null) { return {cmds: cmds, same: true}; }
var speak = __vxCalls.filter(function (c) { return c.cmd === 'tts_speak'; });
var a = speak.length === 1 ? speak[0].args : {};
var same = Object.keys(a).sort().join() === 'lang,rate,text' && a.text === expected.text &&
    a.lang === expected.lang && Object.is(a.rate, expected.rate);
return {cmds: cmds, same: same, text_length: typeof a.text === 'string' ? a.text.length : -1,
        lang: String(a.lang), rate: String(a.rate)};
)js");
    const bool spoken = std::string(c.expected) != "null";
    EXPECT_EQ(got["cmds"], spoken ? strings({"tts_available", "tts_speak"}) : Json::array()) << got;
    EXPECT_EQ(got["same"], true) << got;
  }
}

struct OriginCase {
  const char* name;
  const char* page;  // base address of the page; empty gives an opaque origin
  const char* origin;
  bool trusted;
};

const OriginCase kOriginCases[] = {
    {"own_origin", "https://panel.vexlo.test/app/dravik-lab", "https://panel.vexlo.test", true},
    {"web_domain_itself", "https://panel.vexlo.test/app/dravik-lab", "https://vexlo.test", true},
    {"sibling_subdomain", "https://panel.vexlo.test/app/dravik-lab", "https://www.vexlo.test", true},
    {"deep_subdomain_other_scheme_and_port", "https://panel.vexlo.test/app/dravik-lab",
     "http://a.b.vexlo.test:8080", true},
    {"localhost_dev_server", "https://panel.vexlo.test/app/dravik-lab", "http://localhost:5173", true},
    {"loopback_address", "https://panel.vexlo.test/app/dravik-lab", "http://127.0.0.1:8080", true},
    {"lookalike_suffix", "https://panel.vexlo.test/app/dravik-lab", "https://evilvexlo.test", false},
    {"domain_as_prefix", "https://panel.vexlo.test/app/dravik-lab", "https://vexlo.test.example.com",
     false},
    {"other_site", "https://panel.vexlo.test/app/dravik-lab", "https://example.com", false},
    {"other_loopback_address", "https://panel.vexlo.test/app/dravik-lab", "http://127.0.0.2", false},
    {"ipv6_loopback", "https://panel.vexlo.test/app/dravik-lab", "http://[::1]:8080", false},
    {"null_on_an_https_page", "https://panel.vexlo.test/app/dravik-lab", "null", false},
    {"empty_origin", "https://panel.vexlo.test/app/dravik-lab", "", false},
    {"not_an_origin", "https://panel.vexlo.test/app/dravik-lab", "vexlo.test", false},
    {"null_on_an_opaque_page", "", "null", true},
    {"other_site_on_an_opaque_page", "", "https://example.com", false},
};

TEST(DesktopBridge, AcceptsMessagesOnlyFromTrustedOrigins) {
  WebPage page(with_shell_api());
  for (const OriginCase& c : kOriginCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(page.load_html(kBlankPage, c.page));
    const Json cmds = page.run("__vxSend({type: 'vexlo.tts.speak', text: 'hi'}, " +
                               Json(c.origin).dump() + ");\nawait __vxSettle();\n" +
                               "return __vxCalls.map(function (c) { return c.cmd; });");
    EXPECT_EQ(cmds, c.trusted ? strings({"tts_available", "tts_speak"}) : Json::array());
  }
}

// Posts from real frames carry the origin the browser gives them, not one a test chose.
TEST(DesktopBridge, RealFramePostsAreJudgedByTheirOrigin) {
  struct FrameCase {
    const char* name;
    const char* sandbox;  // attribute text, empty for none
    const char* origin;   // the origin the page sees
    bool spoken;
  };
  const FrameCase cases[] = {
      {"same_origin_frame", "", "https://panel.vexlo.test", true},
      {"sandboxed_frame", "sandbox=\"allow-scripts\"", "null", false},
  };
  WebPage page(with_shell_api());
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html =
        std::string("<!doctype html><iframe ") + c.sandbox +
        " srcdoc=\"<script>parent.postMessage({type: 'vexlo.tts.speak', text: 'from the frame'}, "
        "'*');</script>\"></iframe>";
    ASSERT_TRUE(page.load_html(html, kPanelPage));
    const Json got = page.run(R"js(
var until = Date.now() + 20000;
function posted() {
  return __vxMessages.filter(function (m) { return m.data && m.data.text === 'from the frame'; });
}
while (posted().length === 0 && Date.now() < until) { await __vxSettle(); }
await __vxSettle();
return {origins: posted().map(function (m) { return m.origin; }),
        cmds: __vxCalls.map(function (c) { return c.cmd; })};
)js");
    EXPECT_EQ(got["origins"], strings({c.origin}));
    EXPECT_EQ(got["cmds"], c.spoken ? strings({"tts_available", "tts_speak"}) : Json::array());
  }
}

TEST(DesktopBridge, IgnoresMessagesOfOtherTypes) {
  const char* const messages[] = {
      "{type: 'vexlo.ttsx.speak', text: 'x'}",
      "{type: 'other.tts.speak', text: 'x'}",
      "{type: 'VEXLO.TTS.SPEAK', text: 'x'}",
      "{type: 'vexlo.tts.unknown', text: 'x'}",
      "{type: 'vexlo.tts.pong', fromTest: true}",
      "{type: ['vexlo.tts.speak'], text: 'x'}",
      "{type: new String('vexlo.tts.speak'), text: 'x'}",
      "{text: 'x'}",
      "'vexlo.tts.speak'",
      "null",
      "0",
  };
  WebPage page(with_shell_api());
  for (const char* message : messages) {
    SCOPED_TRACE(message);
    ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
    const Json got = page.run(std::string("__vxSend(") + message + ");\n" + R"js(
await __vxSettle();
await __vxFence();
return {cmds: __vxCalls.map(function (c) { return c.cmd; }),
        pongs: __vxMessages.filter(function (m) {
          return m.data && m.data.type === 'vexlo.tts.pong' && !m.data.fromTest; }).length,
        errors: __vxErrors};
)js");
    EXPECT_EQ(got["cmds"], Json::array());
    EXPECT_EQ(got["pongs"], 0);
    EXPECT_EQ(got["errors"], Json::array());
  }
}

TEST(DesktopBridge, StopIsPassedOnOnlyOnceSpeechIsKnownToExist) {
  WebPage page(with_shell_api());
  ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
  EXPECT_EQ(page.run("__vxSend({type: 'vexlo.tts.stop'}); await __vxSettle(); "
                     "return __vxCalls.map(function (c) { return c.cmd; });"),
            Json::array())
      << "a stop before any probe must neither probe nor stop";
  page.run("__vxSend({type: 'vexlo.tts.speak', text: 'x'}); await __vxSettle();");
  page.run("__vxSend({type: 'vexlo.tts.stop'}); await __vxSettle();");
  EXPECT_EQ(commands(page), strings({"tts_available", "tts_speak", "tts_stop"}));
  EXPECT_EQ(page.run("return __vxCalls[2].args;"), Json::object());

  ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
  page.run("__vxProbe = 'false'; __vxSend({type: 'vexlo.tts.ping'}); await __vxSettle();");
  page.run("__vxSend({type: 'vexlo.tts.stop'}); await __vxSettle();");
  EXPECT_EQ(commands(page), strings({"tts_available"})) << "no stop when the probe said no";
}

TEST(DesktopBridge, PingIsAnsweredOnlyWhenTheProbeSaysYes) {
  struct PingCase {
    const char* name;
    const char* probe;
    bool pong;
  };
  const PingCase cases[] = {
      {"probe_true", "true", true},         {"probe_truthy", "truthy", true},
      {"probe_false", "false", false},      {"probe_rejects", "reject", false},
      {"invoke_throws", "throw", false},    {"answer_not_a_promise", "plain", false},
  };
  WebPage page(with_shell_api());
  for (const PingCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
    const Json got = page.run(std::string("__vxProbe = '") + c.probe + "';\n" + R"js(
__vxSend({type: 'vexlo.tts.ping'});
await __vxSettle();
await __vxFence();
var pongs = __vxMessages.filter(function (m) { return m.data && m.data.type === 'vexlo.tts.pong'; });
return {pongs: pongs, cmds: __vxCalls.map(function (c) { return c.cmd; }), errors: __vxErrors};
)js");
    EXPECT_EQ(got["cmds"], strings({"tts_available"}));
    EXPECT_EQ(got["errors"], Json::array());
    if (c.pong) {
      EXPECT_EQ(got["pongs"], Json::parse(R"([{"data": {"type": "vexlo.tts.pong"}, "origin": ")" +
                                          kPanelOrigin + "\"}]"));
    } else {
      EXPECT_EQ(got["pongs"], Json::array());
    }
  }
}

TEST(DesktopBridge, PongGoesToTheSourceWithTheSendersOriginAsTarget) {
  struct PongCase {
    const char* name;
    const char* page;
    const char* origin;
    const char* source;  // JS expression for the event's source
    const char* posted_to;
    const char* target_origin;
  };
  const PongCase cases[] = {
      {"own_origin", "https://panel.vexlo.test/app/dravik-lab", "https://panel.vexlo.test", "window",
       "window", "https://panel.vexlo.test"},
      {"trusted_sibling", "https://panel.vexlo.test/app/dravik-lab", "https://www.vexlo.test",
       "window", "window", "https://www.vexlo.test"},
      {"source_is_a_frame", "https://panel.vexlo.test/app/dravik-lab", "https://panel.vexlo.test",
       "frames[0]", "frame", "https://panel.vexlo.test"},
      {"no_source_answers_the_page", "https://panel.vexlo.test/app/dravik-lab",
       "https://panel.vexlo.test", "null", "window", "https://panel.vexlo.test"},
      {"null_origin_posts_to_any", "", "null", "window", "window", "*"},
  };
  WebPage page(with_shell_api());
  for (const PongCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(page.load_html("<!doctype html><iframe srcdoc='<p>frame</p>'></iframe>", c.page));
    const Json got = page.run(std::string(R"js(
var posts = [];
function spy(name) {
  return function (message, targetOrigin) { posts.push({to: name, message: message, target: targetOrigin}); };
}
window.postMessage = spy('window');
frames[0].postMessage = spy('frame');
__vxSend({type: 'vexlo.tts.ping'}, )js") + Json(c.origin).dump() + ", " + c.source + R"js();
await __vxSettle();
return posts;
)js");
    EXPECT_EQ(got, Json::parse(std::string(R"([{"to": ")") + c.posted_to +
                               R"(", "message": {"type": "vexlo.tts.pong"}, "target": ")" +
                               c.target_origin + "\"}]"));
  }
}

TEST(DesktopBridge, ProbesOncePerDocument) {
  WebPage page(with_shell_api());
  ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
  page.run(R"js(
__vxSend({type: 'vexlo.tts.speak', text: 'one'});
await __vxSettle();
__vxSend({type: 'vexlo.tts.speak', text: 'two'});
__vxSend({type: 'vexlo.tts.ping'});
await __vxSettle();
)js");
  EXPECT_EQ(commands(page), strings({"tts_available", "tts_speak", "tts_speak"}));

  ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
  page.run("__vxSend({type: 'vexlo.tts.speak', text: 'three'}); await __vxSettle();");
  EXPECT_EQ(commands(page), strings({"tts_available", "tts_speak"})) << "a new document probes again";
}

TEST(DesktopBridge, MessagesWhileTheFirstProbeIsUnansweredAreDropped) {
  WebPage page(with_shell_api());
  ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
  page.run(R"js(
__vxProbe = 'pending';
__vxSend({type: 'vexlo.tts.speak', text: 'first'});
await __vxSettle();
__vxSend({type: 'vexlo.tts.speak', text: 'second'});
__vxSend({type: 'vexlo.tts.ping'});
__vxSend({type: 'vexlo.tts.stop'});
await __vxSettle();
__vxAnswerProbe(true);
await __vxSettle();
await __vxFence();
__vxSend({type: 'vexlo.tts.speak', text: 'third'});
await __vxSettle();
)js");
  EXPECT_EQ(page.run("return __vxCalls.map(function (c) { return c.cmd + ':' + (c.args.text || ''); });"),
            strings({"tts_available:", "tts_speak:first", "tts_speak:third"}));
  EXPECT_EQ(page.run("return __vxMessages.filter(function (m) { "
                     "return m.data && m.data.type === 'vexlo.tts.pong'; }).length;"),
            0);
}

TEST(DesktopBridge, RunningTheScriptAgainInstallsOneListener) {
  WebPage page(with_shell_api());
  ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
  const Json script(std::string(scripts::injected_script()));
  page.run("(0, eval)(" + script.dump() + ");");
  page.run("__vxSend({type: 'vexlo.tts.speak', text: 'once'}); await __vxSettle();");
  EXPECT_EQ(commands(page), strings({"tts_available", "tts_speak"}));
  EXPECT_EQ(page.run("return __vxErrors;"), Json::array());
}

TEST(DesktopBridge, WithoutAUsableShellApiThePageIsNeverAnswered) {
  struct ApiCase {
    const char* name;
    const char* api;  // set-up script in place of the fake shell API
  };
  const ApiCase cases[] = {
      {"no_api", ""},
      {"empty_api", "window.__VEXLO_SHELL__ = {};"},
      {"no_invoke", "window.__VEXLO_SHELL__ = {core: {}};"},
      {"invoke_not_a_function", "window.__VEXLO_SHELL__ = {core: {invoke: 5}};"},
      {"invoke_throws", "window.__VEXLO_SHELL__ = {core: {invoke: function () { throw new Error('x'); }}};"},
      {"api_getter_throws",
       "Object.defineProperty(window, '__VEXLO_SHELL__', {get: function () { throw new Error('x'); }});"},
  };
  for (const ApiCase& c : cases) {
    SCOPED_TRACE(c.name);
    PageOptions options;
    options.before = page_recorders() + page_helpers() + c.api;
    WebPage page(options);
    ASSERT_TRUE(page.load_html(kBlankPage, kPanelPage));
    const Json got = page.run(R"js(
__vxSend({type: 'vexlo.tts.speak', text: 'x'});
__vxSend({type: 'vexlo.tts.ping'});
await __vxSettle();
__vxSend({type: 'vexlo.tts.ping'});
__vxSend({type: 'vexlo.tts.stop'});
await __vxSettle();
await __vxFence();
return {pongs: __vxMessages.filter(function (m) {
          return m.data && m.data.type === 'vexlo.tts.pong'; }).length,
        errors: __vxErrors};
)js");
    EXPECT_EQ(got["pongs"], 0);
    EXPECT_EQ(got["errors"], Json::array());
  }
}

}  // namespace
}  // namespace scripts_test
