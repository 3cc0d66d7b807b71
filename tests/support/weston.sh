#!/bin/sh
# Starts the weston compositor on its headless backend for a test, in the foreground:
#   weston.sh FOLDER SOCKET WIDTH HEIGHT
# FOLDER receives its configuration and its log (weston.log); the socket is made in
# XDG_RUNTIME_DIR. No panel (it would take a strip of the output and change what maximized
# means), no input method helper, no idle lock that would hide the windows under test.
set -eu
folder=$1 socket=$2 width=$3 height=$4
cat >"$folder/weston.ini" <<INI
[core]
idle-time=0

[shell]
panel-position=none
locking=false

[input-method]
path=
INI
exec weston --backend=headless-backend.so --socket="$socket" --width="$width" --height="$height" \
  --idle-time=0 --config="$folder/weston.ini" --log="$folder/weston.log"
