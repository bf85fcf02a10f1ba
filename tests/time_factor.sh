# shellcheck shell=bash
# Sourced by the test fixtures' scripts. Every deadline of the test suite is multiplied by
# DRELM_TEST_TIME_FACTOR, a whole number (1 when unset), for machines many times slower
# than the ones the deadlines were set on.
test_time_factor() {
  local factor=${DRELM_TEST_TIME_FACTOR:-1}
  if ! [[ $factor =~ ^[1-9][0-9]{0,5}$ ]]; then
    echo "DRELM_TEST_TIME_FACTOR must be a whole number from 1 to 999999, not '$factor'" >&2
    return 1
  fi
  echo "$factor"
}
