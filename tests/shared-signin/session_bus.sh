#!/bin/sh
# Runs a test inside a private D-Bus session bus of its own, so that credential-store tests
# never touch the user's keyring and leave nothing behind.
#
#   session_bus.sh --keyring PROGRAM [ARGS...]
#       gnome-keyring-daemon provides the Secret Service; its "login" keyring is created and
#       unlocked with a test password and is the collection of the alias "default".
#   session_bus.sh --no-secret-service PROGRAM [ARGS...]
#       nothing provides the Secret Service (the bus cannot start one either).
#
# HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR point into a
# temporary folder that is removed afterwards. Listing the tests of a GoogleTest program needs
# no bus and runs it directly.
set -eu

mode=${1:?mode}
shift

case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac

if [ "$mode" = "--inside-keyring" ] || [ "$mode" = "--inside-empty" ]; then
  keyring_pid=""
  stop_keyring() {
    if [ -n "$keyring_pid" ]; then
      kill "$keyring_pid" 2>/dev/null || true
      wait "$keyring_pid" 2>/dev/null || true
    fi
  }
  trap stop_keyring EXIT
  if [ "$mode" = "--inside-keyring" ]; then
    printf '%s' "vexlo-test-password" |
      gnome-keyring-daemon --foreground --unlock --components=secrets >"$VEXLO_BUS_TMP/keyring.log" 2>&1 &
    keyring_pid=$!
    owned=""
    i=0
    while [ $i -lt 100 ]; do  # up to 10 s
      if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
           org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
        owned=yes
        break
      fi
      if ! kill -0 "$keyring_pid" 2>/dev/null; then break; fi
      sleep 0.1
      i=$((i + 1))
    done
    if [ -z "$owned" ]; then
      echo "session_bus.sh: gnome-keyring-daemon did not provide the Secret Service" >&2
      cat "$VEXLO_BUS_TMP/keyring.log" >&2
      exit 1
    fi
    alias_path=$(dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
                   org.freedesktop.Secret.Service.ReadAlias string:default | sed -n 's/.*object path "\(.*\)"/\1/p')
    if [ "$alias_path" != "/org/freedesktop/secrets/collection/login" ]; then
      echo "session_bus.sh: the alias default names '$alias_path', not the login keyring" >&2
      exit 1
    fi
  fi
  status=0
  "$@" || status=$?
  exit $status
fi

case "$mode" in
  --keyring) inside=--inside-keyring ;;
  --no-secret-service) inside=--inside-empty ;;
  *) echo "session_bus.sh: unknown mode $mode" >&2; exit 2 ;;
esac

tmp=$(mktemp -d "${TMPDIR:-/tmp}/vexlo-bus.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/data" "$tmp/config" "$tmp/cache" "$tmp/run" "$tmp/bus"
chmod 700 "$tmp/run"
# Only the daemon that this script starts may own names: no service files, so nothing is
# activated on demand (not the desktop's keyring, nor a graphical prompter).
cat >"$tmp/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$tmp/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$tmp/home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"
export XDG_RUNTIME_DIR="$tmp/run" VEXLO_BUS_TMP="$tmp"
unset DISPLAY WAYLAND_DISPLAY GNOME_KEYRING_CONTROL SSH_AUTH_SOCK 2>/dev/null || true
status=0
dbus-run-session --config-file="$tmp/bus.conf" -- sh "$0" "$inside" "$@" || status=$?
exit $status
