# shellcheck shell=bash
# Sourced by the scripts that start and stop the test fixtures' servers.

# Every deadline of the test suite is multiplied by DRELM_TEST_TIME_FACTOR, a whole number
# (1 when unset), for machines many times slower than the ones the deadlines were set on.
test_time_factor() {
  local factor=${DRELM_TEST_TIME_FACTOR:-1}
  if ! [[ $factor =~ ^[1-9][0-9]{0,5}$ ]]; then
    echo "DRELM_TEST_TIME_FACTOR must be a whole number from 1 to 999999, not '$factor'" >&2
    return 1
  fi
  echo "$factor"
}

# Stops the server whose pid the file holds, and removes the file. A run that was cut short
# leaves the file behind, and by the next run its pid may belong to another process, even
# another fixture's server: only a process started with the given argument is stopped.
stop_recorded_server() {
  local pid_file=$1 argument=$2 pid
  [ -f "$pid_file" ] || return 0
  pid=$(cat "$pid_file")
  if tr '\0' '\n' <"/proc/$pid/cmdline" 2>/dev/null | grep -qxF -- "$argument"; then
    kill "$pid" 2>/dev/null || true
  fi
  rm -f "$pid_file"
}

# The window manager fixtures (ratpoison.sh, openbox.sh): an X server of their own in
# STATE/xvfb with a window manager on it, whose pid goes in STATE/pid. The caller defines
#   start_window_manager DISPLAY   starts it in the background, its output in STATE/log,
#                                  with an argument that only this fixture gives it
#   window_manager_ready DISPLAY   true once it manages the screen
# and sets state and wm_argument (the argument that stop_recorded_server looks for), then
# hands its command line to window_manager_fixture_main. On a machine where many tests start X servers, a window manager has now and
# then found the display it was given gone ("Can't open display"); a new X server is then
# tried.
# shellcheck disable=SC2154  # state and wm_argument come from the caller
stop_window_manager_fixture() {
  stop_recorded_server "$state/pid" "$wm_argument"
  bash "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh" stop "$state/xvfb"
}

# shellcheck disable=SC2154  # size and factor come from the caller
try_window_manager_fixture() {
  bash "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh" start "$state/xvfb" "$size"
  local display
  display=$(cat "$state/xvfb/display")
  start_window_manager "$display"
  for _ in $(seq $((100 * factor))); do
    if window_manager_ready "$display"; then
      return 0
    fi
    kill -0 "$(cat "$state/pid")" 2>/dev/null || break
    sleep 0.1
  done
  return 1
}

start_window_manager_fixture() {
  # Servers left by an earlier start (ctest --repeat runs the start again) go first.
  stop_window_manager_fixture
  mkdir -p "$state"
  for _ in 1 2 3; do
    if try_window_manager_fixture; then
      return 0
    fi
    echo "the window manager did not start:" >&2
    cat "$state/log" >&2 2>/dev/null || true
    stop_window_manager_fixture
  done
  return 1
}

# The command line of a window manager fixture: start STATE_DIR WIDTHxHEIGHT, or stop
# STATE_DIR.
window_manager_fixture_main() {
  case $1 in
    start)
      size=$3
      factor=$(test_time_factor)
      start_window_manager_fixture
      ;;
    stop)
      stop_window_manager_fixture
      ;;
    *)
      echo "usage: $(basename "$0") start STATE_DIR WIDTHxHEIGHT | stop STATE_DIR" >&2
      exit 2
      ;;
  esac
}
