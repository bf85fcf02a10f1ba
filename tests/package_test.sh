#!/usr/bin/env bash
# The Debian packages that scripts/package makes, checked as a user meets them: the
# source and binary packages lintian-clean, then each binary package installed with apt
# one after the other, used, and removed again.
#   package_test.sh FILE...    (what scripts/package prints: the .changes and the files it
#                               names, in any order)
# Needs root, and a system without drelm packages installed, since it installs and
# removes them.
set -uo pipefail
for file in "$@"; do
  file=$(realpath "$file")  # apt takes a path with a slash as a file, anything else as a name
  case $file in
    *.changes) changes=$file ;;
    *.deb)
      case $(dpkg-deb -f "$file" Package) in
        drelm) plugin_deb=$file ;;
        drelm-dev) dev_deb=$file ;;
        drelm-tools) tools_deb=$file ;;
        drelm-dbgsym) plugin_dbgsym_deb=$file ;;
        drelm-tools-dbgsym) tools_dbgsym_deb=$file ;;
      esac ;;
  esac
done
export SDL_VIDEO_DRIVER=offscreen DEBIAN_FRONTEND=noninteractive
# shellcheck source=support/check.sh
. "$(dirname "$0")/support/check.sh"
packages=(drelm drelm-dev drelm-tools)
version=$(dpkg-deb -f "$plugin_deb" Version)

installed_drelm_packages() {
  # dpkg-query fails for the packages it has never heard of, which is no error here.
  { dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } | awk '$NF == "installed" { print $1 }'
}
if [ -n "$(installed_drelm_packages)" ]; then
  echo "package_test: drelm packages are installed already; remove them first: apt-get remove ${packages[*]}" >&2
  exit 1
fi

# Two runs of this test on one machine, or apt run by someone else meanwhile, would get
# in each other's way: the packages of the system are changed only under this lock.
exec {lock}>/tmp/drelm-apt.lock
flock "$lock"
trap 'apt-get remove -y -qq "${packages[@]}" >/dev/null 2>&1; rm -rf "$work"' EXIT

# lintian writes its findings on standard output, and a note on running as root on
# standard error; every error or warning fails.
check "lintian finds nothing in the source and binary packages" 0 "" "" -- \
  sh -c 'lintian --fail-on error,warning "$1" 2>/dev/null' sh "$changes"
check "the .changes names the files given beside it" 0 "$(for file in "$@"; do basename "$file"; done | grep -vx "${changes##*/}" | sort)" "" -- \
  sh -c 'awk "/^Files:/ { files = 1; next } /^[^ ]/ { files = 0 } files { print \$5 }" "$1" | sort' sh "$changes"
check "drelm depends on nothing the plugin does not link" 0 "" "" -- \
  sh -c 'dpkg-deb -f "$1" Depends | tr "," "\n" | grep -E "libpng|drelm"; [ $? -eq 1 ]' sh "$plugin_deb"
check "drelm-dev depends on exactly this drelm" 0 "drelm (= $version)" "" -- dpkg-deb -f "$dev_deb" Depends
check "drelm-tools depends on this drelm" 0 "drelm (= $version)" "" -- \
  sh -c 'dpkg-deb -f "$1" Depends | tr "," "\n" | sed "s/^ //" | grep "^drelm "' sh "$tools_deb"
check "drelm-tools suggests drelm-dev, for its examples" 0 "drelm-dev" "" -- dpkg-deb -f "$tools_deb" Suggests
# A host of each architecture loads the plugin of its own, and builds with its own drelm.pc.
for deb in "$plugin_deb" "$dev_deb"; do
  check "$(dpkg-deb -f "$deb" Package) installs beside its other architectures" 0 "same" "" -- \
    dpkg-deb -f "$deb" Multi-Arch
done

apt_install() {
  apt-get install -y -qq --no-install-recommends "$@" >"$work/apt.log" 2>&1 || cat "$work/apt.log"
}
check "apt installs drelm" 0 "" "" -- apt_install "$plugin_deb"
plugin=$(dpkg -L drelm | grep '/tarvel/libdrelm\.so$')
check "drelm holds the plugin in the multiarch library directory" 0 \
  "/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tarvel/libdrelm.so" "" -- echo "$plugin"

check "apt installs drelm-dev" 0 "" "" -- apt_install "$dev_deb"
check "pkg-config names the installed plugin" 0 "$plugin" "" -- pkg-config --variable=plugin drelm
# shellcheck disable=SC2046
check "a C11 host builds with pkg-config alone" 0 "" "" -- \
  gcc -std=c11 -Wall -Wextra -Wpedantic -Werror $(pkg-config --cflags drelm) \
    "-DDRELM_PLUGIN=\"$(pkg-config --variable=plugin drelm)\"" "$(dirname "$0")/hosts/c_host.c" -o "$work/c_host" -ldl
check "the C host calls the installed plugin" 0 "getWindowSize: INT 64" "Error: Argument 1 must be of type TARVEL_INT" -- \
  sh -c '"$1" | grep -x "getWindowSize: INT 64"' sh "$work/c_host"

check "apt installs drelm-tools" 0 "" "" -- apt_install "$tools_deb"
upstream_version=$(echo "$version" | sed 's/^[0-9]*://; s/-[^-]*$//')
check "drelm.pc gives the packages' version" 0 "$upstream_version" "" -- pkg-config --modversion drelm
check "tarvel-host gives the packages' version" 0 "tarvel-host (drelm) $upstream_version" "" -- tarvel-host --version

# Built with all of Debian's hardening (DEB_BUILD_MAINT_OPTIONS in debian/rules): read-only
# relocations bound at load (bindnow comes only with +all), and the programs position
# independent. Their debugging symbols are in the -dbgsym packages, under their build IDs.
hardening() {
  readelf -lW "$1" | grep -q GNU_RELRO && echo relro
  readelf -d "$1" | grep -q 'FLAGS.*BIND_NOW' && echo bindnow
  readelf -d "$1" | grep -q 'FLAGS_1.*PIE' && echo pie
  return 0
}
debug_file() {
  readelf -n "$1" | sed -n 's|^ *Build ID: \(..\)\(.*\)|./usr/lib/debug/.build-id/\1/\2.debug|p'
}
check "the plugin is hardened" 0 $'relro\nbindnow' "" -- hardening "$plugin"
check "drelm-dbgsym holds the plugin's debugging symbols" 0 "$(debug_file "$plugin")" "" -- \
  sh -c 'dpkg-deb -c "$1" | awk "{ print \$6 }" | grep -x "$2"' sh "$plugin_dbgsym_deb" "$(debug_file "$plugin")"
for program in /usr/bin/drelm-demo /usr/bin/tarvel-host; do
  check "${program##*/} is hardened" 0 $'relro\nbindnow\npie' "" -- hardening "$program"
  check "drelm-tools-dbgsym holds ${program##*/}'s debugging symbols" 0 "$(debug_file "$program")" "" -- \
    sh -c 'dpkg-deb -c "$1" | awk "{ print \$6 }" | grep -x "$2"' sh "$tools_dbgsym_deb" "$(debug_file "$program")"
done

# Every package carries the copyright file and the changelog of the source package.
source_dir=$(dirname "$0")/..
for package in "${packages[@]}"; do
  check "$package carries debian/copyright" 0 "" "" -- cmp "/usr/share/doc/$package/copyright" "$source_dir/debian/copyright"
  check "$package carries debian/changelog" 0 "" "" -- \
    sh -c 'zcat "$1" | cmp - "$2"' sh "/usr/share/doc/$package/changelog.gz" "$source_dir/debian/changelog"
done
check "man 7 drelm finds drelm(7)" 0 "/usr/share/man/man7/drelm.7.gz" "" -- man -w 7 drelm
check "man 3 drelm finds the host guide drelm(3)" 0 "/usr/share/man/man3/drelm.3.gz" "" -- man -w 3 drelm
check "functions.md is readable as it is, beside its pictures" 0 "" "" -- \
  sh -c 'grep -q "^## The functions" /usr/share/doc/drelm/functions.md && [ -f /usr/share/doc/drelm/pictures/drawLine.png ]'

check "tarvel-host calls the installed plugin" 0 $'INT 0\nINT 0\nINT 0' "" -- \
  tarvel-host 'initSDL "package" 64 48' 'renderFrame' 'cleanup'
check "drelm-demo draws its frames and saves the last" 0 "" "" -- \
  drelm-demo --frames 3 --screenshot "$work/demo.png"
# shellcheck disable=SC2046
check "the installed example life builds with pkg-config" 0 "" "" -- \
  g++ -std=c++17 $(pkg-config --cflags drelm) "-DDRELM_PLUGIN=\"$(pkg-config --variable=plugin drelm)\"" \
    /usr/share/doc/drelm-tools/examples/life.cpp -o "$work/life" -ldl
check "the example life runs its frames" 0 "" "" -- "$work/life" --frames 2

for package in drelm-tools drelm-dev drelm; do
  dpkg -L "$package" | while read -r path; do [ -d "$path" ] || echo "$path"; done >"$work/$package.files"
  check "apt removes $package" 0 "" "" -- sh -c 'apt-get remove -y -qq "$1" >/dev/null 2>&1 || echo failed' sh "$package"
  check "removing $package leaves none of its files" 0 "" "" -- \
    sh -c 'while read -r path; do [ ! -e "$path" ] || echo "$path"; done <"$1"' sh "$work/$package.files"
done
check "no drelm package is left installed" 0 "" "" -- installed_drelm_packages

report_checks
