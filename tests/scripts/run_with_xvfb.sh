#!/bin/bash
# Runs a test program under a private X server of its own, with a clean environment for WebKit:
# no proxy (the pages never leave the process) and a throw-away home.
set -eu

# Listing the tests needs no display.
for arg in "$@"; do
  if [ "$arg" = "--gtest_list_tests" ]; then
    exec "$@"
  fi
done

dir=$(mktemp -d)
xpid=""
cleanup() {
  if [ -n "$xpid" ]; then
    kill "$xpid" 2>/dev/null || true
    wait "$xpid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

mkfifo "$dir/display"
# Held open for reading and writing, so that neither side blocks on opening the pipe.
exec 4<>"$dir/display"
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
if ! read -r -t 30 number <&4; then
  echo "run_with_xvfb: Xvfb did not report a display" >&2
  exit 1
fi
exec 4<&-

unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
mkdir -p "$dir/home" "$dir/runtime"
chmod 700 "$dir/runtime"
export DISPLAY=":$number" HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime"
export XDG_CACHE_HOME="$dir/home/.cache" XDG_DATA_HOME="$dir/home/.local/share"
export XDG_CONFIG_HOME="$dir/home/.config"
export GDK_BACKEND=x11 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
export WEBKIT_DISABLE_DMABUF_RENDERER=1 WEBKIT_DISABLE_COMPOSITING_MODE=1
"$@"
