#pragma once
// Test-only page scripts that stand in for the shell: a global API object whose invoke records
// every call, and listeners that record what the page itself sees.
#include <string>

namespace scripts_test {

// Set-up script for PageOptions::before: message events the page's window receives are pushed to
// __vxMessages as {data, origin}; script errors and unhandled rejections to __vxErrors.
inline std::string page_recorders() {
  return R"js(
window.__vxMessages = [];
window.__vxErrors = [];
window.addEventListener('error', function (e) { window.__vxErrors.push(String(e.message)); });
window.addEventListener('unhandledrejection', function () {
  window.__vxErrors.push('unhandled rejection');
});
window.addEventListener('message', function (e) {
  window.__vxMessages.push({data: e.data, origin: e.origin});
});
)js";
}

// Set-up script for PageOptions::before. window.__vxProbe (read at each call, default "true")
// chooses how tts_available answers:
//   "true" / "false" / "truthy" (1)  a promise resolved with that value
//   "reject"                          a rejected promise
//   "throw"                           invoke throws at once
//   "plain"                           the value true, not a promise
//   "pending"                         a promise settled later by __vxAnswerProbe(value)
// Every call is pushed to __vxCalls as {cmd, args}; other commands answer a promise of null.
inline std::string fake_shell_api() {
  return R"js(
(function () {
  window.__vxCalls = [];
  var release = null;
  window.__vxAnswerProbe = function (value) { if (release) { release(value); } };
  window.__VEXLO_SHELL__ = {core: {invoke: function (cmd, args) {
    window.__vxCalls.push({cmd: cmd, args: args});
    if (cmd !== 'tts_available') { return Promise.resolve(null); }
    switch (window.__vxProbe || 'true') {
      case 'true': return Promise.resolve(true);
      case 'false': return Promise.resolve(false);
      case 'truthy': return Promise.resolve(1);
      case 'reject': return Promise.reject(new Error('no speech here'));
      case 'throw': throw new Error('invoke failed');
      case 'plain': return true;
      case 'pending': return new Promise(function (resolve) { release = resolve; });
    }
    return Promise.resolve(true);
  }}};
})();
)js";
}

// Page-side helpers for run() bodies (also a set-up script):
//   __vxSend(data, origin, source)  dispatches a message event with exactly that origin and
//                                   source (origin defaults to the page's own, source to window)
//   __vxSettle()                    resolves after every pending promise reaction has run
//   __vxFence()                     resolves once every message posted to this window before it
//                                   has been delivered
inline std::string page_helpers() {
  return R"js(
window.__vxSend = function (data, origin, source) {
  window.dispatchEvent(new MessageEvent('message', {
    data: data,
    origin: origin === undefined ? window.origin : origin,
    source: source === undefined ? window : source}));
};
window.__vxSettle = function () { return new Promise(function (r) { setTimeout(r, 0); }); };
window.__vxFence = function () {
  return new Promise(function (resolve) {
    var token = 'vx-fence-' + Math.random();
    window.addEventListener('message', function seen(e) {
      if (e.data === token) { window.removeEventListener('message', seen); resolve(); }
    });
    window.postMessage(token, '*');
  });
};
)js";
}

}  // namespace scripts_test
