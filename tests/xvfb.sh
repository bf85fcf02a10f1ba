#!/usr/bin/env bash
# Starts or stops an X server: the one that the X11 tests share, or the one under the
# Wayland tests' compositor.
#   xvfb.sh start STATE_DIR [WIDTHxHEIGHT]
#       starts Xvfb on a free display, with a screen of that size (1280x1024 by default);
#       STATE_DIR/display holds ":N", and STATE_DIR/Xvfb_screen0 shows the screen (XWD)
#   xvfb.sh stop STATE_DIR
set -euo pipefail
# shellcheck source=tests/fixture_support.sh
. "$(dirname "$0")/fixture_support.sh"
state=$2

stop_server() {
  stop_recorded_server "$state/pid" "$state"
  rm -f "$state/display"
}

case $1 in
  start)
    size=${3:-1280x1024}
    factor=$(test_time_factor)
    # A server left by an earlier start (ctest --repeat runs the start again) goes first.
    stop_server
    mkdir -p "$state"
    # -displayfd makes Xvfb pick a free display number and write it once it accepts clients.
    # -noreset keeps it accepting them: otherwise it resets whenever the last client leaves,
    # and a test that reconnects at that moment finds no display. -fbdir keeps the screen in
    # a file that a test can read as it is shown. The number file is emptied first: the
    # shell that becomes Xvfb truncates it too, but the loop below may look before it does,
    # and must not take the number of an earlier server.
    : >"$state/number"
    setsid Xvfb -displayfd 3 -noreset -screen 0 "${size}x24" -nolisten tcp -fbdir "$state" 3>"$state/number" >"$state/log" 2>&1 </dev/null &
    echo $! >"$state/pid"
    deadline=$((SECONDS + 10 * factor))
    while [ "$SECONDS" -lt "$deadline" ]; do
      number=$(tr -d '[:space:]' <"$state/number")
      if [ -n "$number" ]; then
        if [[ $number =~ ^[0-9]+$ ]] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
          echo ":$number" >"$state/display"
          exit 0
        fi
        echo "Xvfb gave display ':$number', which does not answer" >&2
        break
      fi
      kill -0 "$(cat "$state/pid")" 2>/dev/null || break
      sleep 0.1
    done
    echo "Xvfb did not start:" >&2
    cat "$state/log" >&2
    stop_server
    exit 1
    ;;
  stop)
    stop_server
    ;;
  *)
    echo "usage: xvfb.sh start STATE_DIR [WIDTHxHEIGHT] | stop STATE_DIR" >&2
    exit 2
    ;;
esac
