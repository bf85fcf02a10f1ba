#!/usr/bin/env bash
# Starts or stops an X server with the tiling window manager ratpoison on it. ratpoison
# fits every window to its frame, here the whole screen less a one-pixel border, except
# that a window which asks for a fixed size smaller than the frame keeps it, centred: so it
# shrinks every fixed window larger than the screen.
#   ratpoison.sh start STATE_DIR WIDTHxHEIGHT
#       starts both; STATE_DIR/xvfb/display holds the X display (":N"), and
#       STATE_DIR/xvfb/Xvfb_screen0 shows the screen (see xvfb.sh)
#   ratpoison.sh stop STATE_DIR
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=tests/fixture_support.sh
. "$here/fixture_support.sh"
state=$2

stop_servers() {
  stop_recorded_server "$state/pid" "$state/ratpoisonrc"
  bash "$here/xvfb.sh" stop "$state/xvfb"
}

# True once ratpoison manages the screen of a new X server.
start_servers() {
  bash "$here/xvfb.sh" start "$state/xvfb" "$size"
  local display
  display=$(cat "$state/xvfb/display")
  # Without its greeting, which it shows in a window of its own for a few seconds.
  echo 'set startupmessage 0' >"$state/ratpoisonrc"
  DISPLAY=$display setsid ratpoison -f "$state/ratpoisonrc" >"$state/log" 2>&1 </dev/null &
  echo $! >"$state/pid"
  for _ in $(seq $((100 * factor))); do
    # It names itself on the root window as it starts managing windows. (Asking it with
    # ratpoison -c can wait for ever when it comes before ratpoison listens.)
    if DISPLAY=$display xprop -root _NET_WM_NAME 2>/dev/null | grep -q '"ratpoison"'; then
      return 0
    fi
    kill -0 "$(cat "$state/pid")" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

case $1 in
  start)
    size=$3
    factor=$(test_time_factor)
    # Servers left by an earlier start (ctest --repeat runs the start again) go first.
    stop_servers
    mkdir -p "$state"
    # On a machine where many tests start X servers, ratpoison has now and then found the
    # display it was given gone ("Can't open display"); a new X server is then tried.
    for _ in 1 2 3; do
      if start_servers; then
        exit 0
      fi
      echo "ratpoison did not start:" >&2
      cat "$state/log" >&2 2>/dev/null || true
      stop_servers
    done
    exit 1
    ;;
  stop)
    stop_servers
    ;;
  *)
    echo "usage: ratpoison.sh start STATE_DIR WIDTHxHEIGHT | stop STATE_DIR" >&2
    exit 2
    ;;
esac
