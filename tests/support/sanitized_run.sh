#!/usr/bin/env bash
# Runs a test program of the sanitized build (DRELM_SANITIZE), through which CTest starts
# each one, and passes on its output as it comes and its status.
#   sanitized_run.sh PROGRAM [ARGS...]
# LeakSanitizer looks for leaks as the program ends, with a tracer of its own that stops the
# program's threads, and now and then, on a busy machine, that tracer crashes ("Tracer caught
# signal 11", then "LeakSanitizer has encountered a fatal error"; 1 of some 1,200 programs of
# two sanitized suites run side by side on two cores, in a test that had passed). The program
# then fails for a fault of the tool, and the check for leaks was never made. Where that is
# all that went wrong, with no report of a sanitizer's finding and no test failed, the
# program runs once more, so that the check is made; whatever that run finds fails it.
set -uo pipefail

out=$(mktemp)
err=$(mktemp)
status_file=$(mktemp)
trap 'rm -f "$out" "$err" "$status_file"' EXIT

# Standard output and standard error each to their own stream and to a file.
run_once() {
  { "$@" 2>&1 >&3 3>&- | tee "$err" >&2; echo "${PIPESTATUS[0]}" >"$status_file"; } 3>&1 | tee "$out"
  status=$(cat "$status_file")
}

only_the_tracer_crashed() {
  [ "$status" -ne 0 ] &&
    grep -q 'Tracer caught signal' "$err" &&
    grep -q 'LeakSanitizer has encountered a fatal error' "$err" &&
    ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:' "$err" &&
    ! grep -q '^\[  FAILED  \]' "$out"
}

run_once "$@"
if only_the_tracer_crashed; then
  echo "sanitized_run.sh: LeakSanitizer's tracer crashed as the program ended, a fault of the tool;" \
    "the program runs again for its check for leaks" >&2
  run_once "$@"
fi
exit "$status"
