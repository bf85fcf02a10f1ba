#!/usr/bin/env bash
# scripts/mutate on a tiny project of its own: a clamp in src/ that its three tests check
# only in part, changed in the working tree since the commit before. The faults that the
# tests miss survive, those that break the build are counted as such, a test that leaves no
# coverage behind (it ends with _Exit, as a forked child may) still kills what it catches,
# a fixture that does not start kills nothing, and the developer's working tree is left as
# it was.
#   mutate_test.sh MUTATE
set -uo pipefail
mutate=$1
# shellcheck source=support/check.sh
. "$(dirname "$0")/support/check.sh"

# expect LABEL CONDITION...: a check of a condition, counted with those of check.
expect() {
  local label=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    printf 'FAIL %s\n' "$label"
  fi
}

lacks() { ! grep -qF "$2" "$1"; }
# Through a file: grep -q would leave the pipe before mutate has written the rest.
lists_fault() { "$mutate" --list HEAD >"$work/list" 2>/dev/null && grep -qxF "$1" "$work/list"; }

project=$work/project
mkdir -p "$project/src"
cd "$project" || exit 1
cat >CMakeLists.txt <<'EOF'
cmake_minimum_required(VERSION 3.25)
project(tiny CXX)
include(CTest)
add_executable(check check.cpp src/clamp.cpp)
add_test(NAME below COMMAND check -5 0)
add_test(NAME inside COMMAND check 7 7)
add_test(NAME above COMMAND check 300 255 quick)
# A display server's fixture, which cannot start while one fault is in place.
add_test(NAME server_start COMMAND sh -c "! grep -qF 'value >= 255' ${CMAKE_SOURCE_DIR}/src/clamp.cpp")
add_test(NAME server_stop COMMAND true)
set_tests_properties(server_start PROPERTIES FIXTURES_SETUP server)
set_tests_properties(server_stop PROPERTIES FIXTURES_CLEANUP server)
set_tests_properties(above PROPERTIES FIXTURES_REQUIRED server)
EOF
cat >check.cpp <<'EOF'
#include <cstdlib>
int clamp_to_byte(int value);
int main(int argc, char** argv) {
    const int status = clamp_to_byte(std::atoi(argv[1])) == std::atoi(argv[2]) ? 0 : 1;
    if (argc > 3) {
        std::_Exit(status);
    }
    return status;
}
EOF
cat >src/clamp.cpp <<'EOF'
int clamp_to_byte(int value) {
    return value;
}
EOF
git init --quiet .
git add .
git -c user.name=test -c user.email=test@localhost commit --quiet -m "The clamp lets every value through"
cat >src/clamp.cpp <<'EOF'
static_assert(sizeof(int) == 4);

int clamp_to_byte(int value) {
    if (value < 0) {
        return 0;
    }
    if (value > 255) {
        return 255;
    }
    return value;
}
EOF
tree_before=$(find . -path ./.git -prune -o -type f -print0 | sort -z | xargs -0 sha256sum; git status --porcelain)

export XDG_CACHE_HOME=$work/cache
"$mutate" --budget 10 --dir "$work/run" HEAD >"$work/out" 2>"$work/err"
expect "exits 0 when faults survive" [ $? -eq 0 ]
expect "counts the faults: 8 killed, 3 survived, 2 do not compile, 1 undecided" \
  grep -qxF '| all                |   14 |      8 |        3 |               2 |         1 |     0 |' "$work/out"
expect "names the bound that no test reaches, with its diff" \
  grep -qzF $'survived: src/clamp.cpp:7: constant changed, 255 to 256 (1 test ran its lines)\n--- a/src/clamp.cpp\n+++ b/src/clamp.cpp\n@@ -7 +7 @@\n-    if (value > 255) {\n+    if (value > 256) {\n' "$work/out"
expect "leaves undecided the fault under which a fixture does not start" \
  grep -qF 'undecided: src/clamp.cpp:7: comparison moved, > to >= (1 test ran its lines); its tests failed' "$work/out"
expect "names the bound moved by one that the tests do not reach" \
  grep -qF 'survived: src/clamp.cpp:4: comparison moved, < to <= (2 tests ran its lines)' "$work/out"
expect "does not list a killed fault as a survivor" \
  lacks "$work/out" "survived: src/clamp.cpp:4: comparison turned"
expect "says which test killed a fault" \
  grep -qF 'src/clamp.cpp:4 comparison turned, < to >=: killed by a test of its lines: below' "$work/err"
expect "a test that left no coverage kills in the rest of the suite" \
  grep -qF 'src/clamp.cpp:8 constant changed, 255 to 256: killed by the rest of the suite: above' "$work/err"
[ "$failures" -eq 0 ] || cat "$work/out" "$work/err"

"$mutate" --budget 0 HEAD >"$work/out" 2>"$work/err"
expect "a second run takes the coverage from the cache" grep -qF 'which tests run which lines: from the cache' "$work/err"
expect "a spent budget leaves every fault unrun" \
  grep -qxF '| all                |   14 |      0 |        0 |               0 |         0 |    14 |' "$work/out"

tree_after=$(find . -path ./.git -prune -o -type f -print0 | sort -z | xargs -0 sha256sum; git status --porcelain)
expect "leaves the working tree as it was" [ "$tree_before" = "$tree_after" ]
expect "removes its work directory" [ ! -e "$work/run" ]

printf 'int answer() {\n    return 42;\n}\n' >src/answer.cpp
expect "takes an untracked file of src/ into the change" \
  lists_fault "src/answer.cpp:2: constant changed, 42 to 43"
rm src/answer.cpp

check "refuses a base that is no commit" 1 "" "mutate: nosuch is no commit of $project" -- "$mutate" nosuch
report_checks
