#!/usr/bin/env bash
# Starts or stops the Wayland compositor that the Wayland tests share: Debian's weston with
# its X11 back end, on an Xvfb of its own, so that xdotool's input on that X server reaches
# the Wayland clients as Wayland input. The kiosk shell shows a client's window at the
# output's origin, and the output covers the whole X screen, so a pixel given to xdotool
# is the same pixel in the window.
#   weston.sh start STATE_DIR PROBE WIDTHxHEIGHT [SHELL [SCALE]]
#       starts both; STATE_DIR/runtime is the XDG_RUNTIME_DIR (mode 0700), STATE_DIR/socket
#       holds the socket name, STATE_DIR/xvfb/display the X display. PROBE is the program
#       that tells when the compositor answers. SHELL is kiosk (the default) or desktop,
#       which draws a panel along the top and puts each new window where it likes.
#       SCALE (1 by default) is the output's scale: WIDTHxHEIGHT is its size in points,
#       and the X screen has SCALE times as many pixels each way.
#   weston.sh stop STATE_DIR
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=tests/fixture_support.sh
. "$here/fixture_support.sh"
state=$2

stop_servers() {
  stop_recorded_server "$state/pid" "--log=$state/log"
  rm -f "$state/socket"
  bash "$here/xvfb.sh" stop "$state/xvfb"
}

# weston 10 (Debian 12) names back ends and shells by their module files; later versions
# (Debian 13 has 14) list short names in their help instead, and a renderer option.
weston_options() {
  local shell=$1 help
  help=$(weston --help 2>&1 || true)
  if grep -q 'x11-backend\.so' <<<"$help"; then
    echo --backend=x11-backend.so
  else
    echo --backend=x11
  fi
  if grep -q 'desktop-shell\.so' <<<"$help"; then
    echo "--shell=$shell-shell.so"
  else
    echo "--shell=$shell"
  fi
  if grep -q -- '--renderer=' <<<"$help"; then
    echo --renderer=pixman
  else
    echo --use-pixman
  fi
}

case $1 in
  start)
    probe=$3
    size=$4
    shell=${5:-kiosk}
    scale=${6:-1}
    case $shell in
      kiosk | desktop) ;;
      *)
        echo "weston.sh: the shell is kiosk or desktop, not '$shell'" >&2
        exit 2
        ;;
    esac
    if ! [[ $scale =~ ^[1-9]$ ]]; then
      echo "weston.sh: the scale is a whole number from 1 to 9, not '$scale'" >&2
      exit 2
    fi
    factor=$(test_time_factor)
    # Servers left by an earlier start (ctest --repeat runs the start again) go first.
    stop_servers
    mkdir -p "$state"
    rm -rf "$state/runtime"
    mkdir -m 0700 "$state/runtime"
    bash "$here/xvfb.sh" start "$state/xvfb" "$((${size%x*} * scale))x$((${size#*x} * scale))"
    socket=drelm-test-$$
    mapfile -t options < <(weston_options "$shell")
    DISPLAY=$(cat "$state/xvfb/display") XDG_RUNTIME_DIR=$state/runtime \
      setsid weston "${options[@]}" --socket="$socket" --width="${size%x*}" --height="${size#*x}" \
      --scale="$scale" --no-config --log="$state/log" >"$state/output" 2>&1 </dev/null &
    echo $! >"$state/pid"
    deadline=$((SECONDS + 10 * factor))
    while [ "$SECONDS" -lt "$deadline" ]; do
      if WAYLAND_DISPLAY=$socket XDG_RUNTIME_DIR=$state/runtime "$probe"; then
        echo "$socket" >"$state/socket"
        exit 0
      fi
      kill -0 "$(cat "$state/pid")" 2>/dev/null || break
      sleep 0.1
    done
    echo "weston did not start:" >&2
    cat "$state/output" "$state/log" >&2 2>/dev/null || true
    stop_servers
    exit 1
    ;;
  stop)
    stop_servers
    ;;
  *)
    echo "usage: weston.sh start STATE_DIR PROBE WIDTHxHEIGHT [kiosk|desktop [SCALE]] | stop STATE_DIR" >&2
    exit 2
    ;;
esac
