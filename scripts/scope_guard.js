// Scope guard. A window of this program shows its own panel and nothing else, but pages of other
// applications on the same host sometimes send the window to the host's root, the site-wide
// launcher. When the top frame lands there (or on a page the launcher led to) on the start
// address's origin, the window goes back to the start address. A small counter stops it, so that
// a start address that itself ends on the launcher cannot make the window bounce for ever.
(function () {
  'use strict';
  try {
    if (window.__VX_SCOPE_GUARD__) {
      return;
    }
    window.__VX_SCOPE_GUARD__ = true;

    // An address carrying any of these is a sign-in or hand-off step and must not be interrupted.
    var KEEP_PARAMS = ['auth', 'next', 'redirect', 'share', 'vexlo_sso', 'signin', 'login', 'ticket'];
    var LAUNCHER_ENTRY_PATHS = ['', '/', '/index.html', '/index.htm', '/home'];
    var BOUNCE_KEY = 'vexlo.scope.bounce';
    var BOUNCE_WINDOW_MS = 15000;
    var MAX_BOUNCES = 3;
    // Used when session storage is unusable; the counter then lives in the address itself.
    var COUNTER_PARAM = 'vxb';
    var MAX_COUNTER_BOUNCES = 2;

    function isLauncherEntry(p) {
      return LAUNCHER_ENTRY_PATHS.indexOf(p) !== -1;
    }

    // Opaque origins serialise as "null" but are never the same origin as anything.
    function sameOrigin(a, b) {
      return a.origin !== 'null' && a.origin === b.origin;
    }

    // Pure: the address to send the window back to, or '' to leave it alone.
    function scopeTarget(start, here, ref) {
      var startUrl;
      var hereUrl;
      try {
        startUrl = new URL(start);
        hereUrl = new URL(here);
      } catch (e) {
        return '';
      }
      if (!sameOrigin(startUrl, hereUrl)) {
        return '';
      }
      var panel = /^\/app\/([^\/]+)/.exec(startUrl.pathname);
      if (!panel) {
        return '';
      }
      var own = '/app/' + panel[1];
      if (own === '/app/browser') {
        // The browser panel may open anything.
        return '';
      }
      var p = hereUrl.pathname;
      if (p === own || p.indexOf(own + '/') === 0) {
        return '';
      }
      for (var i = 0; i < KEEP_PARAMS.length; i++) {
        if (hereUrl.searchParams.has(KEEP_PARAMS[i])) {
          return '';
        }
      }
      if (isLauncherEntry(p)) {
        return startUrl.href;
      }
      if (ref) {
        try {
          var refUrl = new URL(ref);
          if (sameOrigin(refUrl, startUrl) && isLauncherEntry(refUrl.pathname)) {
            return startUrl.href;
          }
        } catch (e) {
          // An unreadable referrer tells nothing.
        }
      }
      return '';
    }

    window.__vxScopeTarget = scopeTarget;

    if (window.self !== window.top) {
      return;
    }
    var start = window.__VX_PANEL_URL;
    if (typeof start !== 'string' || !start) {
      return;
    }
    var here = String(window.location.href);
    var ref = '';
    try {
      ref = document.referrer ? String(document.referrer) : '';
    } catch (e) {
      ref = '';
    }
    var target = scopeTarget(start, here, ref);
    if (!target) {
      return;
    }

    try {
      var now = Date.now();
      var n = 0;
      var stored = window.sessionStorage.getItem(BOUNCE_KEY);
      if (stored !== null) {
        var record = JSON.parse(stored);
        if (record && typeof record.t === 'number' && now - record.t < BOUNCE_WINDOW_MS &&
            typeof record.n === 'number') {
          n = record.n | 0;
        }
      }
      if (n >= MAX_BOUNCES) {
        return;
      }
      window.sessionStorage.setItem(BOUNCE_KEY, JSON.stringify({n: n + 1, t: now}));
      window.location.replace(target);
    } catch (e) {
      try {
        var seen = 0;
        var carried = /[?&]vxb=(\d*)/.exec(here);
        if (carried && carried[1]) {
          seen = parseInt(carried[1], 10);
        }
        if (seen >= MAX_COUNTER_BOUNCES) {
          return;
        }
        var counted = new URL(target);
        counted.searchParams.set(COUNTER_PARAM, String(seen + 1));
        window.location.replace(counted.href);
      } catch (e2) {
        // Nothing more to try: stay where we are.
      }
    }
  } catch (e) {
    // The page goes on as if the guard were absent.
  }
})();
