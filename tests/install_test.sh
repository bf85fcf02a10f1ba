#!/usr/bin/env bash
# The install rules, checked on an install of the build tree into a staging directory of
# this test's own (DESTDIR): the layout, the library's exports, and that the staged
# programs load the staged library and never the build tree's, which stays beside them.
#   install_test.sh CMAKE BUILD_DIR BINDIR PLUGINDIR INCLUDEDIR DOCDIR MANDIR
# The directories are the absolute ones the install rules use, before staging.
set -uo pipefail
cmake=$1 build=$2 bindir=$3 plugindir=$4 includedir=$5 docdir=$6 mandir=$7
export SDL_VIDEO_DRIVER=offscreen
# shellcheck source=check.sh
. "$(dirname "$0")/check.sh"

# The shared objects a command opens, as the dynamic loader reports them, one a line.
opened_libraries() {
  LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$@" >/dev/null 2>&1
  sed -n 's/^[[:space:]]*[0-9]*:[[:space:]]*file=\([^ ]*\) .*dynamically loaded by.*/\1/p' "$work"/ld.* | sort -u
  rm -f "$work"/ld.*
}

# "WIDTH HEIGHT" of a PNG file, or nothing when it is not one.
png_size() {
  local bytes
  bytes=$(od -An -tu1 -N24 "$1" 2>/dev/null | tr -s ' \n' ' ')
  # shellcheck disable=SC2086
  set -- $bytes
  [ "$*" != "" ] && [ "${*:1:8}" = "137 80 78 71 13 10 26 10" ] || return 0
  echo "$(( (${17} << 24) | (${18} << 16) | (${19} << 8) | ${20} )) $(( (${21} << 24) | (${22} << 16) | (${23} << 8) | ${24} ))"
}

stage=$work/stage
DESTDIR=$stage "$cmake" --install "$build" >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
lib=$stage$plugindir/libdrelm.so
demo=$stage$bindir/drelm-demo
host=$stage$bindir/tarvel-host

expected_files=$(printf '%s\n' \
  "$bindir/drelm-demo" "$bindir/tarvel-host" "$plugindir/libdrelm.so" "$includedir/tarvel.h" \
  "$docdir/functions.md" "$docdir/demo.png" "$docdir/copyright" "$docdir/changelog.gz" \
  "$docdir/pictures/setPixel.png" "$docdir/pictures/drawLine.png" "$docdir/pictures/drawRect.png" \
  "$docdir/pictures/drawCircle-small.png" "$docdir/pictures/drawCircle-20.png" \
  "$docdir/pictures/cut-by-the-edge.png" \
  "$mandir/man1/drelm-demo.1.gz" "$mandir/man1/tarvel-host.1.gz" "$mandir/man7/drelm.7.gz" | sort)
check "installs exactly the library, header, documents and programs" 0 "$expected_files" "" -- \
  sh -c 'cd "$1" && find . ! -type d | sed "s|^\.||" | sort' sh "$stage"

# The reference as a manual page: man finds it by name, renders it without a warning, as
# lintian checks it, and it has a subsection for each script function.
page=$stage$mandir/man7/drelm.7.gz
check "man drelm finds drelm(7) in the staged install" 0 "$page" "" -- \
  env MANPATH= man -M "$stage$mandir" -w drelm
check "drelm(7) renders without warnings" 0 "" "" -- sh -c \
  'LC_ALL=C.UTF-8 MANROFFSEQ="" MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" >/dev/null' sh "$page"
check "drelm(7) has its whatis line" 0 "$page: \"drelm - the script functions of the drelm graphics library for Tarvel\"" "" -- \
  lexgrog "$page"
names=$("$stage$bindir/tarvel-host" --library "$build/libdrelm.so" --list | sort)
check "drelm(7) has a subsection for each script function" 0 "$names" "" -- sh -c \
  'MANWIDTH=200 man -l "$1" 2>/dev/null | sed -n "s/^   \([A-Za-z]*\)(.*)$/\1/p" | sort' sh "$page"

exported=$(nm -D --defined-only "$lib" | awk '{ print $3 }' | sort)
check "the staged library exports exactly the four entry points" 0 \
  $'tarvel_get_function\ntarvel_get_functions\ntarvel_lib_cleanup\ntarvel_lib_init' "" -- echo "$exported"
# A host loads the library by its path, and nothing is found through a path of the build.
check "no SONAME, RPATH or RUNPATH in the staged binaries" 0 "" "" -- \
  sh -c 'readelf -d "$@" | grep -E "SONAME|RPATH|RUNPATH"; [ $? -eq 1 ]' sh "$lib" "$demo" "$host"

listing=$("$host" --library "$build/libdrelm.so" --list)
check "the staged tarvel-host lists the staged library's functions" 0 "$listing" "" -- "$host" --list
check "the staged tarvel-host calls into the staged library" 0 $'INT 0\nINT 0\nINT 0' "" -- \
  "$host" 'initSDL "staged" 64 48' 'renderFrame' 'cleanup'
check "the staged drelm-demo draws its frames and saves the last" 0 "" "" -- \
  "$demo" --frames 5 --screenshot "$work/staged.png"
check "the staged drelm-demo's picture is a 640 by 480 PNG" 0 "640 480" "" -- png_size "$work/staged.png"
# The build tree's library is there all along, and neither program opens it.
for program in "$host --list" "$demo --frames 1"; do
  # shellcheck disable=SC2086
  name=${program%% *}
  check "${name##*/} opens the staged drelm library, not the build tree's" 0 "$lib" "" -- \
    sh -c 'opened=$1; grep -E "/libdrelm\.so$" "$opened"' sh <(opened_libraries $program)
done

# Without the staged library the programs fail, naming it, although the build tree's is there.
mv "$lib" "$work/libdrelm.so"
missing="cannot load $lib: cannot open shared object file: No such file or directory"
check "the staged drelm-demo looks for the staged library only" 1 "" "drelm-demo: $missing" -- \
  "$demo" --frames 1
check "the staged tarvel-host looks for the staged library only" 1 "" "tarvel-host: $missing" -- "$host" --list
check "--library still overrides the staged library" 0 "$listing" "" -- \
  "$host" --library "$work/libdrelm.so" --list
mv "$work/libdrelm.so" "$lib"

# The programs find the library relative to themselves, so the staged tree can move.
mv "$stage" "$work/moved"
check "a moved install still finds its library" 0 "$listing" "" -- "$work/moved$bindir/tarvel-host" --list

report_checks
