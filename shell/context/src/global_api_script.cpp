// The shell's global API script: window.__VEXLO_SHELL__ with core.invoke and the event functions.
//
// It runs at document start in every frame, before any script of the page, so it takes its own
// copies of what it relies on (fetch, JSON, Promise); a page that later replaces them changes
// nothing for invoke. Everything lives inside one function, so the script leaves no names behind
// but the API object, which it defines read-only; a second run in the same document finds its
// own object and does nothing. Pages cannot reach each other through it: each document has its
// own copy, and the native side keys every registration by web view and calling origin.
#include "shell/context.h"

namespace shell {

namespace {

constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  var existing = window.__VEXLO_SHELL__;
  if (existing && existing.__vexloShell === true) return;
  if (typeof window.fetch !== 'function') return;

  var fetchFn = window.fetch.bind(window);
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var P = Promise;
  var encode = encodeURIComponent;
  var isView = ArrayBuffer.isView;
  var AB = ArrayBuffer;
  var freeze = Object.freeze;
  var define = Object.defineProperty;
  var handlers = new Map();

  function errorText(e) {
    if (typeof e === 'string') return e;
    return String(e && e.message ? e.message : e);
  }

  // An answer is JSON; a status other than 200 carries the error value, which rejects.
  function invoke(cmd, args) {
    return new P(function (resolve, reject) {
      var url;
      try {
        url = 'vexlo-shell://command/' + encode(String(cmd));
      } catch (e) {
        // A name that is not well-formed text (a lone surrogate) cannot travel in the address;
        // it is refused as the shell refuses a name it cannot read.
        reject('the command request does not name a command');
        return;
      }
      var body;
      var type;
      try {
        if (args instanceof AB || isView(args)) {
          body = args;
          type = 'application/octet-stream';
        } else {
          body = stringify(args === undefined ? {} : args);
          type = 'application/json';
        }
      } catch (e) {
        reject(errorText(e));
        return;
      }
      fetchFn(url, {
        method: 'POST',
        body: body,
        headers: { 'Content-Type': type },
        cache: 'no-store',
        credentials: 'omit'
      }).then(function (response) {
        return response.text().then(function (text) {
          var value = null;
          if (text.length > 0) {
            try { value = parse(text); } catch (e) { value = text; }
          }
          if (response.status === 200) resolve(value); else reject(value);
        });
      }).then(null, function (e) { reject(errorText(e)); });
    });
  }

  function unlisten(event, eventId) {
    handlers.delete(eventId);
    return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
  }

  // Events reach the top frame of a page only; a frame inside it is told so at once rather than
  // left waiting for events that never come.
  function listen(event, handler) {
    if (typeof handler !== 'function') return P.reject('the event handler must be a function');
    if (window.top !== window) return P.reject('events are delivered to the top frame of a page only');
    return invoke('plugin:event|listen', { event: event, target: { kind: 'Any' } }).then(function (id) {
      handlers.set(id, { event: event, handler: handler });
      return function () { return unlisten(event, id); };
    });
  }

  function once(event, handler) {
    var off = null;
    var fired = false;
    return listen(event, function (e) {
      if (fired) return;
      fired = true;
      if (off) off();
      handler(e);
    }).then(function (fn) {
      off = fn;
      if (fired) fn();
      return fn;
    });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }

  function emitTo(target, event, payload) {
    return invoke('plugin:event|emit_to', {
      target: target, event: event, payload: payload === undefined ? null : payload
    });
  }

  // Called by the shell with the event name, the payload as JSON text and the listener ids, all
  // as plain arguments.
  function deliver(event, payloadText, idsText) {
    var payload = null;
    var ids = [];
    try { payload = parse(payloadText); } catch (e) { return; }
    try { ids = parse(idsText); } catch (e) { return; }
    for (var i = 0; i < ids.length; i++) {
      var entry = handlers.get(ids[i]);
      if (!entry || entry.event !== event) continue;
      try {
        entry.handler({ event: event, id: ids[i], payload: payload });
      } catch (e) {
        if (window.console && console.error) console.error(e);
      }
    }
  }

  var core = freeze({ invoke: invoke });
  var eventApi = { listen: listen, once: once, unlisten: unlisten, emit: emit, emitTo: emitTo };
  define(eventApi, '__deliver', { value: deliver, enumerable: false });
  freeze(eventApi);
  var api = {};
  define(api, '__vexloShell', { value: true, enumerable: false });
  api.core = core;
  api.event = eventApi;
  freeze(api);
  try {
    define(window, '__VEXLO_SHELL__', { value: api, writable: false, enumerable: false, configurable: false });
  } catch (e) {
    // Someone made a name of its own non-configurable first; there is nothing safe to replace.
  }
})();
)JS";

}  // namespace

std::string_view global_api_script() { return kScript; }

}  // namespace shell
