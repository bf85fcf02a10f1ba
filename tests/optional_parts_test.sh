#!/usr/bin/env bash
# Configuring with what only some parts need hidden from CMake (libpng and Google
# Benchmark): with the tests off, the library, its header, drelm.pc and tarvel-host are
# still built, and each part left out is named by one line; with the tests on, which check
# every part, a missing one is an error.
#   optional_parts_test.sh CMAKE SOURCE_DIR
set -uo pipefail
cmake=$1 source=$2
# shellcheck source=support/check.sh
. "$(dirname "$0")/support/check.sh"

hidden=(-DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON)
# configure NAME OPTION...: configures into $work/NAME, its output in $work/NAME.log.
configure() {
  "$cmake" -G "Unix Makefiles" -S "$source" -B "$work/$1" -DCMAKE_BUILD_TYPE=Release "${@:2}" "${hidden[@]}" \
    >"$work/$1.log" 2>&1
}
# The targets of the library, the programs and the examples that a configured tree builds.
built_targets() {
  "$cmake" --build "$work/$1" --target help |
    grep -E '^\.\.\. (drelm|tarvel-host|drelm-demo|drelm-pictures|bouncing_ball|paint|life)(-installed)?$' | sort
}

check "configures without libpng and Google Benchmark when the tests are off" 0 "" "" -- \
  configure alone -DBUILD_TESTING=OFF
check "names each part it leaves out, once" 0 \
  "-- Not building the benchmarks: Google Benchmark (libbenchmark-dev) was not found
-- Not building drelm-demo: it saves its frames with libpng (libpng-dev), which was not found
-- Not building drelm-pictures, which draws docs/pictures/: libpng (libpng-dev) was not found
-- Not building the tests: BUILD_TESTING is off" "" -- grep '^-- Not building' "$work/alone.log"
check "builds the library, tarvel-host and the examples, and not what needs libpng" 0 \
  $'... bouncing_ball\n... drelm\n... life\n... paint\n... tarvel-host\n... tarvel-host-installed' "" -- \
  built_targets alone
check "with the tests on, a missing libpng is an error" 1 "" "" -- configure tested -DBUILD_TESTING=ON
check "the error names libpng" 0 "" "" -- grep -q PNG "$work/tested.log"

report_checks
