# Sourced by the shell tests: a private work directory, and check, which runs one command
# and compares its exit status, standard output and standard error with what is expected.
# A test ends with report_checks.
failures=0
passes=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check LABEL EXPECTED_EXIT EXPECTED_STDOUT EXPECTED_STDERR -- COMMAND...
check() {
  local label=$1 want_rc=$2 want_out=$3 want_err=$4
  shift 5
  "$@" >"$work/out" 2>"$work/err"
  local rc=$?
  local out err
  out=$(cat "$work/out")
  err=$(cat "$work/err")
  if [ "$rc" = "$want_rc" ] && [ "$out" = "$want_out" ] && [ "$err" = "$want_err" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    printf 'FAIL %s\n  exit %s (want %s)\n  stdout: %q\n  want:   %q\n  stderr: %q\n  want:   %q\n' \
      "$label" "$rc" "$want_rc" "$out" "$want_out" "$err" "$want_err"
  fi
}

# Prints the tally and fails when any check failed.
report_checks() {
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}
