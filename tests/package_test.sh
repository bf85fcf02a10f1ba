#!/usr/bin/env bash
# The Debian packages that scripts/package makes, checked as a user meets them: each one
# lintian-clean, then installed with apt one after the other, used, and removed again.
#   package_test.sh PACKAGE.deb...    (drelm, drelm-dev and drelm-tools, in any order)
# Needs root, and a system without drelm packages installed, since it installs and
# removes them.
set -uo pipefail
for deb in "$@"; do
  deb=$(realpath "$deb")  # apt takes a path with a slash as a file, anything else as a name
  case $(dpkg-deb -f "$deb" Package) in
    drelm) plugin_deb=$deb ;;
    drelm-dev) dev_deb=$deb ;;
    drelm-tools) tools_deb=$deb ;;
  esac
done
export SDL_VIDEO_DRIVER=offscreen DEBIAN_FRONTEND=noninteractive
# shellcheck source=check.sh
. "$(dirname "$0")/check.sh"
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
# standard error; every finding fails.
check "lintian finds nothing in the three packages" 0 "" "" -- \
  sh -c 'lintian --fail-on error,warning,info "$@" 2>/dev/null' sh "$plugin_deb" "$dev_deb" "$tools_deb"
check "drelm depends on nothing the plugin does not link" 0 "" "" -- \
  sh -c 'dpkg-deb -f "$1" Depends | tr "," "\n" | grep -E "libpng|drelm"; [ $? -eq 1 ]' sh "$plugin_deb"
check "drelm-dev depends on exactly this drelm" 0 "drelm (= $version)" "" -- dpkg-deb -f "$dev_deb" Depends
check "drelm-tools depends on this drelm" 0 "drelm (= $version)" "" -- \
  sh -c 'dpkg-deb -f "$1" Depends | tr "," "\n" | sed "s/^ //" | grep "^drelm "' sh "$tools_deb"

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
    "-DDRELM_PLUGIN=\"$(pkg-config --variable=plugin drelm)\"" "$(dirname "$0")/c_host.c" -o "$work/c_host" -ldl
check "the C host calls the installed plugin" 0 "getWindowSize: INT 64" "Error: Argument 1 must be of type TARVEL_INT" -- \
  sh -c '"$1" | grep -x "getWindowSize: INT 64"' sh "$work/c_host"

check "apt installs drelm-tools" 0 "" "" -- apt_install "$tools_deb"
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
