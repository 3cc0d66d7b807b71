// Desktop bridge. The panel pages speak a small window-message protocol to the frame above them
// for speech output. In the desktop window a page has no parent frame, so what it posts to its
// parent arrives at its own window: this listens there and turns the messages into the program's
// speech commands. It must never break a page, so every failure here is swallowed.
(function () {
  'use strict';
  try {
    if (window.__VEXLO_DESKTOP_BRIDGE_INSTALLED__) {
      return;
    }
    window.__VEXLO_DESKTOP_BRIDGE_INSTALLED__ = true;
    window.__VEXLO_DESKTOP__ = true;

    // Longest speech text passed on, in UTF-16 code units.
    var MAX_TEXT = 400;
    // Replaced at build time with the maker's web domain.
    var WEB_DOMAIN = '@VEXLO_WEB_DOMAIN@'.toLowerCase();
    var TYPE_PREFIX = 'vexlo.tts.';
    // Taken at document start, before the page's own scripts could replace it.
    var PromiseCtor = Promise;

    var nativeTtsProbed = false;
    var nativeTtsAvailable = false;

    function invoke(cmd, args) {
      try {
        var api = window.__VEXLO_SHELL__;
        var core = api && api.core;
        if (!core || typeof core.invoke !== 'function') {
          return null;
        }
        return core.invoke(cmd, args);
      } catch (e) {
        return null;
      }
    }

    function isPromiseLike(value) {
      try {
        return !!value && typeof value.then === 'function';
      } catch (e) {
        return false;
      }
    }

    function ownOrigin() {
      try {
        return typeof window.origin === 'string' ? window.origin : window.location.origin;
      } catch (e) {
        return undefined;
      }
    }

    // Messages from the maker's own sites (and a local development server) may make the desktop
    // speak; anything else, such as an embedded foreign frame posting upwards, is ignored.
    function isTrustedOrigin(origin) {
      try {
        if (origin === ownOrigin()) {
          return true;
        }
        var host = new URL(origin).hostname;
        if (host === WEB_DOMAIN) {
          return true;
        }
        var suffix = '.' + WEB_DOMAIN;
        if (host.length >= suffix.length && host.slice(host.length - suffix.length) === suffix) {
          return true;
        }
        return host === 'localhost' || host === '127.0.0.1';
      } catch (e) {
        return false;
      }
    }

    // Asks the program once per document whether native speech exists. Callers that arrive while
    // the first probe is still unanswered see false, as if there were none.
    function probeNativeTts() {
      if (nativeTtsProbed) {
        return PromiseCtor.resolve(nativeTtsAvailable);
      }
      nativeTtsProbed = true;
      var pending = invoke('tts_available', {});
      if (!isPromiseLike(pending)) {
        nativeTtsAvailable = false;
        return PromiseCtor.resolve(false);
      }
      return new PromiseCtor(function (resolve) {
        try {
          pending.then(
            function (answer) {
              nativeTtsAvailable = !!answer;
              resolve(nativeTtsAvailable);
            },
            function () {
              nativeTtsAvailable = false;
              resolve(false);
            });
        } catch (e) {
          nativeTtsAvailable = false;
          resolve(false);
        }
      });
    }

    function speak(data) {
      // Cut first, then trim: blanks that end up at the end of the cut are dropped as well.
      var text = typeof data.text === 'string' ? data.text.slice(0, MAX_TEXT).trim() : '';
      if (!text) {
        return;
      }
      var lang = typeof data.lang === 'string' ? data.lang : 'fa-IR';
      var rate = data.rate;
      if (!(typeof rate === 'number' && rate > 0 && rate <= 2)) {
        rate = 1.0;
      }
      probeNativeTts().then(function (available) {
        if (available) {
          invoke('tts_speak', {text: text, lang: lang, rate: rate});
        }
      });
    }

    function answerPing(event) {
      var origin = event.origin;
      var source = event.source;
      probeNativeTts().then(function (available) {
        if (!available) {
          // No answer at all, so the page keeps its own fallback.
          return;
        }
        try {
          var target = source || window;
          target.postMessage({type: 'vexlo.tts.pong'}, origin === 'null' ? '*' : origin);
        } catch (e) {
          // A source that is gone or refuses the message: the page simply gets no answer.
        }
      });
    }

    function onMessage(event) {
      try {
        var data = event.data;
        if (!data || typeof data.type !== 'string' || data.type.indexOf(TYPE_PREFIX) !== 0) {
          return;
        }
        if (!isTrustedOrigin(event.origin)) {
          return;
        }
        if (data.type === 'vexlo.tts.speak') {
          speak(data);
        } else if (data.type === 'vexlo.tts.stop') {
          if (nativeTtsAvailable) {
            invoke('tts_stop', {});
          }
        } else if (data.type === 'vexlo.tts.ping') {
          answerPing(event);
        }
      } catch (e) {
        // Never let a malformed message reach the page as an error.
      }
    }

    window.addEventListener('message', onMessage);
  } catch (e) {
    // The page goes on as if the bridge were absent.
  }
})();
