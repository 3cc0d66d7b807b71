// The global API script in a bare JavaScript context with a recording fetch: what invoke sends,
// how answers settle its promise, events, and that pages and repeated injection cannot break it.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "shell/context.h"

namespace {

// A global object that looks enough like a page's window. fetch records each call and answers
// with `nextResponse`: {status, text}, or "network" for a failed load.
constexpr const char* kPage = R"JS(
var window = globalThis;
window.top = window;
var calls = [];
var nextResponse = { status: 200, text: 'null' };
window.fetch = function (url, init) {
  calls.push({ url: url, init: init });
  var r = nextResponse;
  if (r === 'network') return Promise.reject(new TypeError('Load failed'));
  return Promise.resolve({ status: r.status, text: function () { return Promise.resolve(r.text); } });
};
var settled = null;
function record(p) {
  settled = 'pending';
  p.then(function (v) { settled = { resolved: v }; }, function (e) { settled = { rejected: e }; });
}
)JS";

// One virtual machine for every page of the process, never released: each page still gets a
// global object of its own. (Tearing a VM down runs the engine's shared_ptr release through the
// copy in this binary, which the sanitizer build's vptr check cannot see the type of.)
JSCVirtualMachine* shared_vm() {
  static JSCVirtualMachine* vm = jsc_virtual_machine_new();
  return vm;
}

// One simulated page: a JavaScript context with the fake window already in place. Injecting the
// script is a separate step, so a test can look at the page before it or inject more than once.
class Page {
 public:
  explicit Page(bool top_frame = true) : ctx_(jsc_context_new_with_virtual_machine(shared_vm())) {
    eval(kPage);
    // kPage makes the window its own top, as in a top frame. Another object in its place is what
    // the script sees inside an iframe.
    if (!top_frame) eval("window.top = {};");
  }
  // The context is a counted reference released in the destructor; a copy would release it twice.
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  ~Page() { g_object_unref(ctx_); }

  void inject() { eval(std::string(shell::global_api_script())); }

  // Evaluates `code`; JSC runs the pending promise jobs before it returns. The value comes back
  // as JSON text, or "exception: ..." when the code threw.
  std::string eval(const std::string& code) {
    // The returned value is a reference this function owns, released below on each path.
    JSCValue* value = jsc_context_evaluate(ctx_, code.c_str(), static_cast<gssize>(code.size()));
    std::string out;
    if (JSCException* e = jsc_context_get_exception(ctx_)) {
      out = std::string("exception: ") + jsc_exception_get_message(e);
      // The context keeps its exception until it is cleared; left there, it would be reported
      // again by the next call.
      jsc_context_clear_exception(ctx_);
    } else if (value && !jsc_value_is_undefined(value)) {
      // The text is JSON, so a string comes back with its quotes: 'a' gives "a" in quotes, which
      // is why the expected values are raw literals. Undefined gives an empty string.
      char* json = jsc_value_to_json(value, 0);
      // The conversion can return null, and a std::string must not be built from that; g_free
      // accepts it.
      out = json ? json : "";
      g_free(json);
    }
    if (value) g_object_unref(value);
    return out;
  }

 private:
  JSCContext* ctx_;
};

TEST(GlobalApiScript, InvokePostsJsonArgumentsToTheCommandScheme) {
  Page page;
  page.inject();
  // record() puts the outcome into the global settled, where a later eval can read it.
  page.eval("record(window.__VEXLO_SHELL__.core.invoke('tts_speak', {text: 'hi', rate: 1.5}))");
  EXPECT_EQ(page.eval("calls.length"), "1");
  EXPECT_EQ(page.eval("calls[0].url"), R"("vexlo-shell://command/tts_speak")");
  EXPECT_EQ(page.eval("calls[0].init.method"), R"("POST")");
  // JSON.stringify keeps the order in which the keys were written, so the body can be compared as
  // text.
  EXPECT_EQ(page.eval("calls[0].init.body"), R"("{\"text\":\"hi\",\"rate\":1.5}")");
  EXPECT_EQ(page.eval("calls[0].init.headers['Content-Type']"), R"("application/json")");
}

TEST(GlobalApiScript, CommandNamesArePercentEncodedAndMissingArgumentsAreAnEmptyObject) {
  Page page;
  page.inject();
  page.eval("record(__VEXLO_SHELL__.core.invoke('plugin:window|title'))");
  // The colon becomes %3A and the bar %7C, so the whole name stays a single path segment.
  EXPECT_EQ(page.eval("calls[0].url"), R"("vexlo-shell://command/plugin%3Awindow%7Ctitle")");
  EXPECT_EQ(page.eval("calls[0].init.body"), R"("{}")");
}

TEST(GlobalApiScript, BinaryArgumentsTravelAsRawBytes) {
  struct Case {
    const char* name;
    const char* args;
  };
  for (const Case& c : {Case{"typed_array", "new Uint8Array([1,2,3])"}, Case{"array_buffer", "new ArrayBuffer(4)"},
                        Case{"data_view", "new DataView(new ArrayBuffer(2))"}}) {
    SCOPED_TRACE(c.name);
    Page page;
    page.inject();
    page.eval(std::string("var bytes = ") + c.args + "; record(__VEXLO_SHELL__.core.invoke('upload', bytes))");
    // Compared by identity: the page's own object is handed to fetch, neither copied nor turned
    // into text.
    EXPECT_EQ(page.eval("calls[0].init.body === bytes"), "true");
    // The content type is what distinguishes raw bytes from JSON arguments in the request.
    EXPECT_EQ(page.eval("calls[0].init.headers['Content-Type']"), R"("application/octet-stream")");
  }
}

TEST(GlobalApiScript, TheAnswerSettlesThePromise) {
  struct Case {
    const char* name;
    const char* response;
    const char* settled;
  };
  // Status 200 resolves and the other statuses here reject. An empty body counts as null, an error
  // body that is not JSON is passed on as plain text, and a failed load gives the message of the
  // error instead of the object.
  const Case cases[] = {
      {"value", "{status: 200, text: '{\"width\":800}'}", R"({"resolved":{"width":800}})"},
      {"null", "{status: 200, text: 'null'}", R"({"resolved":null})"},
      {"empty_body", "{status: 200, text: ''}", R"({"resolved":null})"},
      {"error_text", "{status: 400, text: '\"Command x not allowed by ACL\"'}",
       R"({"rejected":"Command x not allowed by ACL"})"},
      {"error_that_is_not_json", "{status: 500, text: 'oops'}", R"({"rejected":"oops"})"},
      {"network_failure", "'network'", R"({"rejected":"Load failed"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.inject();
    // The fake fetch reads nextResponse at the moment it is called, so it has to be set before the
    // invoke. The promise jobs have run by the time eval returns, and settled can be read at once.
    page.eval(std::string("nextResponse = ") + c.response + "; record(__VEXLO_SHELL__.core.invoke('x', {}))");
    EXPECT_EQ(page.eval("settled"), c.settled);
  }
}

// Nothing is sent for a call that cannot be written down, and the promise rejects with a text,
// never an exception object.
TEST(GlobalApiScript, CallsThatCannotBeWrittenRejectWithATextWithoutACall) {
  struct Case {
    const char* name;
    const char* call;
    const char* rejected;  // the exact text, or nullptr for any text
  };
  // Each case fails at a different step: a cycle makes JSON.stringify throw, a lone surrogate
  // cannot be percent-encoded, and the last name throws while it is turned into a string. The
  // cycle's message is the engine's own wording, so only its type is checked.
  const Case cases[] = {
      {"cyclic_arguments",
       "(function () { var a = {}; a.self = a; return __VEXLO_SHELL__.core.invoke('x', a); })()", nullptr},
      {"lone_high_surrogate_name", "__VEXLO_SHELL__.core.invoke('\\uD800')", "the command request does not name a command"},
      {"lone_low_surrogate_in_name", "__VEXLO_SHELL__.core.invoke('tts_\\uDC00speak', {})",
       "the command request does not name a command"},
      {"name_that_throws", "__VEXLO_SHELL__.core.invoke({toString: function () { throw new Error('no'); }})",
       "the command request does not name a command"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.inject();
    page.eval(std::string("record(") + c.call + ")");
    EXPECT_EQ(page.eval("calls.length"), "0");
    EXPECT_EQ(page.eval("typeof settled.rejected"), R"("string")");
    if (c.rejected) {
      // The quotes are added because eval returns a string as JSON; these texts contain nothing
      // that would need escaping.
      EXPECT_EQ(page.eval("settled.rejected"), "\"" + std::string(c.rejected) + "\"");
    }
  }
}

TEST(GlobalApiScript, RepeatedInjectionKeepsTheFirstObject) {
  Page page;
  page.inject();
  // Both the object and its function are remembered, because a second injection could keep the
  // object and still swap what is in it.
  page.eval("var first = window.__VEXLO_SHELL__; var firstInvoke = first.core.invoke;");
  page.inject();
  page.inject();
  EXPECT_EQ(page.eval("window.__VEXLO_SHELL__ === first && window.__VEXLO_SHELL__.core.invoke === firstInvoke"), "true");
}

TEST(GlobalApiScript, APageCannotReplaceTheApiOrWhatItUses) {
  Page page;
  page.inject();
  // The attempts are wrapped in try because writing to a protected property may throw, and the
  // later ones have to run all the same.
  page.eval(R"JS(
    try { window.__VEXLO_SHELL__ = { core: { invoke: function () { return 'fake'; } } }; } catch (e) {}
    try { window.__VEXLO_SHELL__.core.invoke = function () { return 'fake'; }; } catch (e) {}
    try { delete window.__VEXLO_SHELL__; } catch (e) {}
    window.fetch = function () { throw new Error('page fetch'); };
    JSON.stringify = function () { return 'tampered'; };
  )JS");
  page.eval("record(__VEXLO_SHELL__.core.invoke('tts_stop', {a: 1}))");
  // The page's fetch records nothing and its stringify would give "tampered". One recorded call
  // with the true body shows that the script uses the functions it took when it was injected.
  EXPECT_EQ(page.eval("calls.length"), "1");
  EXPECT_EQ(page.eval("calls[0].init.body"), R"("{\"a\":1}")");
}

TEST(GlobalApiScript, ListenRegistersAndDeliveredEventsReachTheHandler) {
  Page page;
  page.inject();
  // The answer to listen is the registration's id, here 7. The page itself gets a function that
  // ends the registration, not the number.
  page.eval(R"JS(
    var got = [];
    var off = null;
    nextResponse = { status: 200, text: '7' };
    __VEXLO_SHELL__.event.listen('vexlo://update-progress', function (e) { got.push(e); }).then(function (f) { off = f; });
  )JS");
  EXPECT_EQ(page.eval("calls[0].url"), R"("vexlo-shell://command/plugin%3Aevent%7Clisten")");
  EXPECT_EQ(page.eval("JSON.parse(calls[0].init.body).event"), R"("vexlo://update-progress")");
  EXPECT_EQ(page.eval("typeof off"), R"("function")");

  // The payload and the list of ids are both passed as JSON text; the handler gets the payload
  // parsed, together with the event's name and its own id.
  page.eval(R"(__VEXLO_SHELL__.event.__deliver('vexlo://update-progress', '{"received":512,"total":4096,"percent":13}', '[7]'))");
  EXPECT_EQ(page.eval("got"), R"([{"event":"vexlo://update-progress","id":7,"payload":{"received":512,"total":4096,"percent":13}}])");

  // Another listener id, another event name, or a payload that is no JSON reach nothing.
  page.eval(R"(__VEXLO_SHELL__.event.__deliver('vexlo://update-progress', '1', '[8]'))");
  page.eval(R"(__VEXLO_SHELL__.event.__deliver('other', '1', '[7]'))");
  page.eval(R"(__VEXLO_SHELL__.event.__deliver('vexlo://update-progress', '{', '[7]'))");
  EXPECT_EQ(page.eval("got.length"), "1");


  // The response is replaced because the old one would answer unlisten with 7.
  page.eval("nextResponse = { status: 200, text: 'null' }; off();");
  // Index 1, since deliveries make no request: unlisten is only the second call of this page.
  EXPECT_EQ(page.eval("calls[1].url"), R"("vexlo-shell://command/plugin%3Aevent%7Cunlisten")");
  EXPECT_EQ(page.eval("calls[1].init.body"), R"("{\"event\":\"vexlo://update-progress\",\"eventId\":7}")");
  // Delivered under the id that was just ended, so the count stays at 1.
  page.eval(R"(__VEXLO_SHELL__.event.__deliver('vexlo://update-progress', '2', '[7]'))");
  EXPECT_EQ(page.eval("got.length"), "1");
}

TEST(GlobalApiScript, AHandlerThatThrowsDoesNotStopTheOthers) {
  Page page;
  page.inject();
  // A bare context has no page console, so a stub takes what the script may report about the
  // failing handler. The response changes between the two listens, which gives the first one id 1
  // and the second id 2.
  page.eval(R"JS(
    window.console = { error: function () {} };
    var got = 0;
    nextResponse = { status: 200, text: '1' };
    __VEXLO_SHELL__.event.listen('e', function () { throw new Error('page bug'); });
    nextResponse = { status: 200, text: '2' };
    __VEXLO_SHELL__.event.listen('e', function () { got++; });
  )JS");
  // The handler that throws comes first in the list, so got reaches 1 only if the delivery goes on
  // after it.
  page.eval("__VEXLO_SHELL__.event.__deliver('e', 'null', '[1,2]')");
  EXPECT_EQ(page.eval("got"), "1");
}

TEST(GlobalApiScript, ARefusedListenRegistersNothing) {
  Page page;
  page.inject();
  page.eval(R"JS(
    var called = false;
    nextResponse = { status: 400, text: '"Command plugin:event|listen not allowed by ACL"' };
    record(__VEXLO_SHELL__.event.listen('e', function () { called = true; }));
  )JS");
  EXPECT_EQ(page.eval("settled"), R"({"rejected":"Command plugin:event|listen not allowed by ACL"})");
  // Delivered with an id the page was never given; a handler stored before the answer was known
  // could be reached this way.
  page.eval("__VEXLO_SHELL__.event.__deliver('e', 'null', '[1]')");
  EXPECT_EQ(page.eval("called"), "false");
}

TEST(GlobalApiScript, ListenInsideAFrameIsRefusedAtOnce) {
  Page frame(/*top_frame=*/false);
  frame.inject();
  frame.eval("record(__VEXLO_SHELL__.event.listen('e', function () {}))");
  // The refusal is made in the page: no request goes out, although the fake fetch would have
  // answered it.
  EXPECT_EQ(frame.eval("calls.length"), "0");
  EXPECT_EQ(frame.eval("settled"), R"({"rejected":"events are delivered to the top frame of a page only"})");
  // invoke itself works in a frame: the access check decides by the frame's own origin.
  frame.eval("record(__VEXLO_SHELL__.core.invoke('x'))");
  // The count is 1 and not 2, because the refused listen added no call.
  EXPECT_EQ(frame.eval("calls.length"), "1");
}

TEST(GlobalApiScript, EmitSendsTheEventAndItsPayload) {
  Page page;
  page.inject();
  page.eval("__VEXLO_SHELL__.event.emit('ping', {n: 1}); __VEXLO_SHELL__.event.emitTo('main', 'ping')");
  EXPECT_EQ(page.eval("calls[0].url"), R"("vexlo-shell://command/plugin%3Aevent%7Cemit")");
  EXPECT_EQ(page.eval("calls[0].init.body"), R"("{\"event\":\"ping\",\"payload\":{\"n\":1}}")");
  EXPECT_EQ(page.eval("calls[1].url"), R"("vexlo-shell://command/plugin%3Aevent%7Cemit_to")");
  // A payload that was left out is sent as null; as undefined it would vanish from the JSON text
  // and the key would be missing.
  EXPECT_EQ(page.eval("calls[1].init.body"), R"("{\"target\":\"main\",\"event\":\"ping\",\"payload\":null}")");
}

TEST(GlobalApiScript, LeavesNoOtherGlobalBehind) {
  Page page;
  // A var is declared before its script starts to run, so the name before is already part of the
  // number it stores and does not distort the difference.
  page.eval("var before = Object.getOwnPropertyNames(globalThis).length;");
  page.inject();
  // The one new name is __VEXLO_SHELL__; a helper declared at the script's top level would make it
  // 2.
  EXPECT_EQ(page.eval("Object.getOwnPropertyNames(globalThis).length - before"), "1");
}

}  // namespace
