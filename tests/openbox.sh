#!/usr/bin/env bash
# Starts or stops an X server with the stacking window manager openbox on it. openbox keeps
# every window at the size it asks for, and makes one fullscreen when it is told to
# (wmctrl -r TITLE -b add,fullscreen).
#   openbox.sh start STATE_DIR WIDTHxHEIGHT
#       starts both; STATE_DIR/xvfb/display holds the X display (":N"), and
#       STATE_DIR/xvfb/Xvfb_screen0 shows the screen (see xvfb.sh)
#   openbox.sh stop STATE_DIR
set -euo pipefail
# shellcheck source=tests/fixture_support.sh
. "$(dirname "$0")/fixture_support.sh"
state=$2
wm_argument=$state/rc.xml

start_window_manager() {
  # Its own configuration, as Debian installs it, so that no user's configuration counts.
  cp /etc/xdg/openbox/rc.xml "$wm_argument"
  DISPLAY=$1 setsid openbox --config-file "$wm_argument" >"$state/log" 2>&1 </dev/null &
  echo $! >"$state/pid"
}

# It names itself on its check window once it manages the screen.
window_manager_ready() {
  DISPLAY=$1 wmctrl -m 2>/dev/null | grep -qx 'Name: Openbox'
}

window_manager_fixture_main "$@"
