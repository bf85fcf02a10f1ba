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
# shellcheck source=tests/fixture_support.sh
. "$(dirname "$0")/fixture_support.sh"
state=$2
wm_argument=$state/ratpoisonrc

start_window_manager() {
  # Without its greeting, which it shows in a window of its own for a few seconds.
  echo 'set startupmessage 0' >"$wm_argument"
  DISPLAY=$1 setsid ratpoison -f "$wm_argument" >"$state/log" 2>&1 </dev/null &
  echo $! >"$state/pid"
}

# It names itself on the root window as it starts managing windows. (Asking it with
# ratpoison -c can wait for ever when it comes before ratpoison listens.)
window_manager_ready() {
  DISPLAY=$1 xprop -root _NET_WM_NAME 2>/dev/null | grep -q '"ratpoison"'
}

window_manager_fixture_main "$@"
