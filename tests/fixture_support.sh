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
