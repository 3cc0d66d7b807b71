#!/usr/bin/env bash
# Runs one test program under a display of its own: a private Xvfb with the openbox window manager
# (maximizing, focus and placement need one), or with --wayland the weston compositor on its
# headless backend; a private session bus, and the XDG folders in a temporary directory.
# Everything started here is stopped when the program ends.
#   with_display.sh [--wayland] PROGRAM [ARGS...]
set -u

desktop=x11
if [ "${1-}" = "--wayland" ]; then
  desktop=wayland
  shift
fi

# Listing the tests needs no display.
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then exec "$@"; fi
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/shell-display.XXXXXX")
xvfb_pid=""
wm_pid=""
compositor_pid=""
cleanup() {
  if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; fi
  if [ -n "$compositor_pid" ]; then kill "$compositor_pid" 2>/dev/null; fi
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
  echo "with_display: $1" >&2
  for log in "$tmp"/*.log; do [ -s "$log" ] && sed "s|^|with_display: $(basename "$log"): |" "$log" >&2; done
  exit 1
}

mkdir -p "$tmp/home" "$tmp/data" "$tmp/cache" "$tmp/config" "$tmp/run"
chmod 700 "$tmp/run"
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" XDG_CONFIG_HOME="$tmp/config"
export XDG_RUNTIME_DIR="$tmp/run"
export NO_AT_BRIDGE=1
export WEBKIT_DISABLE_DMABUF_RENDERER="${WEBKIT_DISABLE_DMABUF_RENDERER-1}"
export WEBKIT_DISABLE_COMPOSITING_MODE="${WEBKIT_DISABLE_COMPOSITING_MODE-1}"
unset WAYLAND_DISPLAY DISPLAY
# Loopback only: no proxy of the caller's stands between a test and its own servers.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

run_program() {
  if command -v dbus-run-session >/dev/null 2>&1; then
    dbus-run-session -- "$@"
  else
    "$@"
  fi
}

if [ "$desktop" = "wayland" ]; then
  export GDK_BACKEND=wayland WAYLAND_DISPLAY=wayland-test
  "$(dirname "$0")/weston.sh" "$tmp" "$WAYLAND_DISPLAY" 1920 1080 &
  compositor_pid=$!
  # The socket exists once weston listens; a client that connects before its loop runs waits in
  # the backlog, so the socket is all there is to wait for.
  for _ in $(seq 200); do
    [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] && break
    kill -0 "$compositor_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" ] || fail "weston did not start"
  run_program "$@"
  status=$?
  kill -0 "$compositor_pid" 2>/dev/null || echo "with_display: weston exited while the test ran" >&2
  exit "$status"
fi
export GDK_BACKEND=x11

# Xvfb picks a free display number and writes it to the pipe once it accepts clients. The pipes
# are opened for reading and writing here, so that waiting on one never blocks past its timeout
# when the other side never comes.
mkfifo "$tmp/display.fifo" "$tmp/wm.fifo"
exec 4<>"$tmp/display.fifo" 5<>"$tmp/wm.fifo"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display.fifo" 4>&- 5>&- 2>"$tmp/xvfb.log" &
xvfb_pid=$!
display=""
read -r -t 20 display <&4 || true
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"

# openbox runs its start-up command once it manages the screen.
openbox --sm-disable --startup "sh -c 'echo ready >$tmp/wm.fifo'" >"$tmp/wm.log" 2>&1 4>&- 5>&- &
wm_pid=$!
ready=""
read -r -t 20 ready <&5 || true
[ "$ready" = "ready" ] || fail "openbox did not start"

exec 4>&- 5>&-

run_program "$@"
status=$?
# A test that needs the window manager fails in puzzling ways when it is gone; say so.
wm_state=""
read -r _ _ wm_state _ 2>/dev/null <"/proc/$wm_pid/stat"
if [ -z "$wm_state" ] || [ "$wm_state" = "Z" ]; then
  echo "with_display: openbox exited while the test ran" >&2
  sed "s|^|with_display: wm.log: |" "$tmp/wm.log" >&2
  wm_pid=""
fi
exit "$status"
