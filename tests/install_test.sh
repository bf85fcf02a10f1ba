#!/usr/bin/env bash
# The install rules, checked on an install of the build tree into a staging directory of
# this test's own (DESTDIR): the layout, the library's exports, that the staged programs
# load the staged library and never the build tree's, which stays beside them, and that
# a C host and the examples build from the staged header and drelm.pc alone.
#   install_test.sh CMAKE BUILD_DIR PREFIX BINDIR LIBDIR PLUGINDIR INCLUDEDIR DOCROOT MANDIR [SANITIZE_FLAGS]
# The directories are the absolute ones the install rules use, before staging; DOCROOT
# holds each package's documentation directory. SANITIZE_FLAGS are the compiler flags of a
# sanitized build, for the programs built here to load its library.
set -uo pipefail
cmake=$1 build=$2 prefix=$3 bindir=$4 libdir=$5 plugindir=$6 includedir=$7 docroot=$8 mandir=$9
sanitize_flags=${10:-}
export SDL_VIDEO_DRIVER=offscreen
# shellcheck source=support/check.sh
. "$(dirname "$0")/support/check.sh"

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

examples=(bouncing_ball paint life)
pictures=(setPixel drawLine drawRect drawCircle-small drawCircle-20 cut-by-the-edge desktop-150 desktop-200)
expected_files=$({
  printf '%s\n' "$plugindir/libdrelm.so" "$docroot/drelm/functions.md" "$mandir/man7/drelm.7.gz" \
    "$includedir/drelm/tarvel.h" "$libdir/pkgconfig/drelm.pc" "$mandir/man3/drelm.3.gz" \
    "$bindir/drelm-demo" "$bindir/tarvel-host" "$mandir/man1/drelm-demo.1.gz" "$mandir/man1/tarvel-host.1.gz" \
    "$docroot/drelm-tools/demo.png"
  for picture in "${pictures[@]}"; do echo "$docroot/drelm/pictures/$picture.png"; done
  for example in "${examples[@]}"; do echo "$docroot/drelm-tools/examples/$example.cpp"; done
} | sort)
installed_files() {
  (cd "$1" && find . ! -type d | sed "s|^\.||" | sort)
}
check "installs exactly the library, header, pkg-config file, documents and programs" 0 "$expected_files" "" -- \
  installed_files "$stage"
# Each Debian package is one install component (debian/rules), so every file belongs to
# exactly one of them: a file left without a component would be in no package.
components=(plugin dev tools)
files_of_components() {
  local component
  for component in "${components[@]}"; do
    DESTDIR=$work/component/$component "$cmake" --install "$build" --component "$component" >/dev/null 2>&1
    installed_files "$work/component/$component"
  done | sort
}
check "the components ${components[*]} together hold each file once" 0 "$expected_files" "" -- \
  files_of_components

# The reference for script authors and the guide for host authors as manual pages: man
# finds each by name and section, renders it without a warning, as lintian checks it,
# and it has its whatis line.
manual_page_checks() {
  local page=$stage$mandir/man$1/drelm.$1.gz
  check "man $1 drelm finds drelm($1) in the staged install" 0 "$page" "" -- \
    env MANPATH= man -M "$stage$mandir" -w "$1" drelm
  check "drelm($1) renders without warnings" 0 "" "" -- sh -c \
    'LC_ALL=C.UTF-8 MANROFFSEQ="" MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" >/dev/null' sh "$page"
  check "drelm($1) has its whatis line" 0 "$page: \"drelm - $2\"" "" -- lexgrog "$page"
}
manual_page_checks 7 "the script functions of the drelm graphics library for Tarvel"
manual_page_checks 3 "loading the drelm graphics library into a Tarvel host"
page=$stage$mandir/man7/drelm.7.gz
names=$("$stage$bindir/tarvel-host" --library "$build/libdrelm.so" --list | sort)
check "drelm(7) has a subsection for each script function" 0 "$names" "" -- sh -c \
  'MANWIDTH=200 man -l "$1" 2>/dev/null | sed -n "s/^   \([A-Za-z]*\)(.*)$/\1/p" | sort' sh "$page"

# The four manual pages name each other, and the two made from the Markdown documents name
# no file of the source tree, which an installed system has not.
see_also() {
  MANWIDTH=200 man -l "$1" 2>/dev/null | awk '/^SEE ALSO/ { on = 1; next } on && /^[^ ]/ { exit } on' | grep -o '[a-z-]*([0-9])' | sort
}
pages=(man7/drelm.7.gz man3/drelm.3.gz man1/tarvel-host.1.gz man1/drelm-demo.1.gz)
titles=("drelm(7)" "drelm(3)" "tarvel-host(1)" "drelm-demo(1)")
for i in "${!pages[@]}"; do
  others=$(printf '%s\n' "${titles[@]}" | grep -vxF "${titles[$i]}" | sort)
  check "${titles[$i]} names the other three pages under SEE ALSO" 0 "$others" "" -- \
    see_also "$stage$mandir/${pages[$i]}"
done
for section in 7 3; do
  check "drelm($section) names no file of the source tree" 1 "" "" -- sh -c \
    'MANWIDTH=200 man -l "$1" 2>/dev/null | grep -E "scripts/|tests/|host/|docs/|performance\.md|(^|[^/])examples/"' \
    sh "$stage$mandir/man$section/drelm.$section.gz"
done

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

# The copyright file of every package, debian/copyright, says what LICENSE says, in
# Debian's format.
source_dir=$(dirname "$0")/..
check "debian/copyright's notice is LICENSE's" 0 "$(sed -n '1s/^Copyright (c) //p' "$source_dir/LICENSE")" "" -- \
  sed -n 's/^Copyright: //p' "$source_dir/debian/copyright"
check "debian/copyright's licence text is LICENSE's" 0 "$(tail -n +3 "$source_dir/LICENSE")" "" -- \
  sed -n 's/^ //; s/^\.$//; T; p' "$source_dir/debian/copyright"

# One version: the one CMakeLists.txt declares, which drelm.pc and the programs give, is
# the upstream part of the packages' version in debian/changelog (no epoch, no revision).
packaged_version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version | sed 's/^[0-9]*://; s/-[^-]*$//')
check "debian/changelog's version is drelm.pc's" 0 "$packaged_version" "" -- \
  env PKG_CONFIG_LIBDIR="$stage$libdir/pkgconfig" pkg-config --modversion drelm
check "debian/changelog's version is the staged tarvel-host's" 0 "tarvel-host (drelm) $packaged_version" "" -- \
  "$host" --version

# A host's build takes the header's flags and the library's path from the staged drelm.pc.
# (pkg-config ends its flags with a space, which is dropped.)
staged_pkg_config() {
  PKG_CONFIG_LIBDIR=$stage$libdir/pkgconfig pkg-config --define-variable=prefix="$stage$prefix" "$@" | sed 's/ *$//'
}
check "drelm.pc gives the staged header's directory" 0 "-I$stage$includedir" "" -- staged_pkg_config --cflags drelm
check "drelm.pc gives the staged library's path" 0 "$lib" "" -- staged_pkg_config --variable=plugin drelm
cflags=$(staged_pkg_config --cflags drelm)
plugin_define="-DDRELM_PLUGIN=\"$(staged_pkg_config --variable=plugin drelm)\""
# A sanitized library can only be loaded by a program built with the same runtimes. These
# programs lack the test suite's sanitizer support, which keeps Mesa's libraries mapped for
# leak reports, so their leak check is off; the suite checks the library's own leaks.
export ASAN_OPTIONS=detect_leaks=0
# shellcheck disable=SC2086
check "a C11 host builds from the staged header alone, with every warning an error" 0 "" "" -- \
  gcc -std=c11 -Wall -Wextra -Wpedantic -Werror $sanitize_flags $cflags "$plugin_define" \
    "$(dirname "$0")/hosts/c_host.c" -o "$work/c_host" -ldl
version=$(staged_pkg_config --modversion drelm)
check "the C host lists the functions and calls them" 0 \
  "drelm $version ($version)"$'\n'"$listing"$'\ninitSDL: INT 0\nclearRenderer: INT 0\ndrawCircle: INT 0\nrenderFrame: INT 0\ngetWindowSize: INT 64\ndelay: FAILURE\ncleanup: INT 0' \
  "Error: Argument 1 must be of type TARVEL_INT" -- "$work/c_host"
check "the staged tarvel-host's version is the header's and drelm.pc's" 0 "tarvel-host (drelm) $version" "" -- \
  "$host" --version
check "the staged drelm-demo's version is the header's and drelm.pc's" 0 "drelm-demo (drelm) $version" "" -- \
  "$demo" --version
for example in "${examples[@]}"; do
  # shellcheck disable=SC2086
  check "the installed example $example builds from the staged header and drelm.pc" 0 "" "" -- \
    g++ -std=c++17 -Wall -Wextra -Wpedantic -Werror $sanitize_flags $cflags "$plugin_define" \
      "$stage$docroot/drelm-tools/examples/$example.cpp" -o "$work/$example" -ldl
  check "the example $example built from the staged install runs its frames" 0 "" "" -- \
    "$work/$example" --frames 3
done
unset ASAN_OPTIONS

# The programs find the library relative to themselves, so the staged tree can move.
mv "$stage" "$work/moved"
check "a moved install still finds its library" 0 "$listing" "" -- "$work/moved$bindir/tarvel-host" --list

report_checks
