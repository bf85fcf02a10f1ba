#!/usr/bin/env bash
# The tarvel-host tool and the library's exported symbols, checked as a user runs them.
#   tarvel_host_test.sh TOOL LIBRARY VERSION
set -uo pipefail
tool=$1
lib=$2
version=$3
export SDL_VIDEO_DRIVER=offscreen
# shellcheck source=support/check.sh
. "$(dirname "$0")/support/check.sh"

listing='initSDL
renderFrame
pollEvent
getLastKey
getMousePos
clearRenderer
setPixel
drawLine
drawRect
drawRectOutline
drawCircle
getWindowSize
delay
cleanup'

check "lists the functions in order" 0 "$listing" "" -- "$tool" --library "$lib" --list
check "loads the library built beside it by default" 0 "$listing" "" -- "$tool" --list
check "opens, sleeps and closes" 0 $'INT 0\nINT 0\nINT 0' "" -- \
  "$tool" --library "$lib" 'initSDL "demo" 640 480' 'delay 10' 'cleanup'
check "reports display problems on stdout" 0 $'Invalid window dimensions\nINT 1\nCannot render frame, please run !drelm:initSDL first\nINT -1' "" -- \
  "$tool" --library "$lib" 'initSDL "bad" 0 480' 'renderFrame'
check "reports argument errors on stderr" 0 $'FAILURE\nFAILURE' \
  $'Error: Expected at least 1 arguments, got 0\nError: Argument 1 must be of type TARVEL_STRING' -- \
  "$tool" --library "$lib" 'delay' 'initSDL 1 2 3'
check "passes strings with escaped quotes" 0 $'INT 0\nINT 10\nINT 2\nINT 0' "" -- \
  "$tool" --library "$lib" 'initSDL "say \"hi\"" 20 10' 'getWindowSize 1 "extra"' '  initSDL   ' 'cleanup'
check "refuses an unknown function before calling anything" 2 "" "tarvel-host: unknown function 'nosuch'" -- \
  "$tool" --library "$lib" 'delay 0' 'nosuch 1'
check "refuses a word that is neither integer nor string" 2 "" \
  "tarvel-host: cannot parse 'delay x': not an integer or a quoted string: x" -- "$tool" --library "$lib" 'delay x'
check "refuses an integer out of range" 2 "" \
  "tarvel-host: cannot parse 'delay 2147483648': not an integer or a quoted string: 2147483648" -- \
  "$tool" --library "$lib" 'delay 2147483648'
check "refuses an unterminated string" 2 "" \
  "tarvel-host: cannot parse 'initSDL \"open': unterminated string" -- "$tool" --library "$lib" 'initSDL "open'
check "refuses an empty call" 2 "" "tarvel-host: cannot parse '': expected a function name" -- "$tool" --library "$lib" ''
usage=$'usage: tarvel-host [--library PATH] --list\n       tarvel-host [--library PATH] \'name arg ...\' ...\n       tarvel-host --help | --version'
check "refuses no arguments" 2 "" "$usage" -- "$tool"
check "refuses --library without a path and calls" 2 "" "$usage" -- "$tool" --library "$lib"
check "refuses --list with more after it" 2 "" "$usage" -- "$tool" --list 'delay 0'
check "prints its version without loading a library" 0 "tarvel-host (drelm) $version" "" -- \
  "$tool" --version
check "answers --help on stdout, naming every option" 0 "4" "" -- sh -c \
  '"$1" --help >"$2" && grep -cE "^  --(library PATH|list|help|version) " "$2"' sh "$tool" "$work/help"
check "begins its help with the usage" 0 "$usage" "" -- sed -n 1,3p "$work/help"
for option in --help --version; do
  check "refuses $option with more after it" 2 "" "$usage" -- "$tool" "$option" --list
done
check "reports a missing library" 1 "" \
  "tarvel-host: cannot load $work/none.so: cannot open shared object file: No such file or directory" -- \
  "$tool" --library "$work/none.so" --list
sdl=$(ldd "$lib" | awk '/libSDL3/ { print $3 }')
check "reports a library without entry points" 1 "" \
  "tarvel-host: $sdl: missing entry point tarvel_lib_init" -- "$tool" --library "$sdl" --list

exported=$(nm -D --defined-only "$lib" | awk '{ print $3 }' | sort)
check "exports exactly the four entry points" 0 \
  $'tarvel_get_function\ntarvel_get_functions\ntarvel_lib_cleanup\ntarvel_lib_init' "" -- echo "$exported"

report_checks
