#!/usr/bin/env bash
# The Debian packages that scripts/package makes, checked as Debian checks packages: the
# source and binary packages lintian-clean, their relations and contents, and the source
# package's autopkgtests (debian/tests/control) run by autopkgtest on the packages as
# installed, each test in a testbed of its own; in one more, apt installs each package one
# after the other and removes it again. A testbed is a throwaway root of this machine's
# Debian release, made with mmdebstrap from the archive that apt is configured with here,
# so that the packages of this machine stay as they are, drelm's too where it is installed.
#   package_test.sh FILE...    (what scripts/package prints: the .changes and the files it
#                               names, in any order)
# Needs root, for the chroots. The packages that the testbeds download are kept in
# /var/cache/drelm/testbed/, so that a later run downloads only what changed: the first run
# on a machine fetches some 200 MB, a later one only the archive's indexes.
set -uo pipefail
# The testbeds' mounts live in a mount namespace of this test's own, so that none of them
# outlives it, however it ends; they are unmounted when it ends too. In a chroot, whose root
# is no mount point, a namespace's mounts cannot be kept from the system outside, so there
# they are in the chroot's namespace, until the test ends.
if [ "$(readlink /proc/$$/ns/mnt)" = "$(readlink /proc/$PPID/ns/mnt)" ] && mountpoint -q /; then
  exec unshare --mount --propagation private -- "$BASH" "$0" "$@"
fi

for file in "$@"; do
  file=$(realpath "$file")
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
# shellcheck source=support/check.sh
. "$(dirname "$0")/support/check.sh"
source_dir=$(realpath "$(dirname "$0")/..")
packages=(drelm drelm-dev drelm-tools)
version=$(dpkg-deb -f "$plugin_deb" Version)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# lintian writes its findings on standard output, and a note on running as root on
# standard error; every error or warning fails.
check "lintian finds nothing in the source and binary packages" 0 "" "" -- \
  sh -c 'lintian --fail-on error,warning "$1" 2>/dev/null' sh "$changes"
check "the .changes names the files given beside it" 0 "$(for file in "$@"; do basename "$file"; done | grep -vx "${changes##*/}" | sort)" "" -- \
  sh -c 'awk "/^Files:/ { files = 1; next } /^[^ ]/ { files = 0 } files { print \$5 }" "$1" | sort' sh "$changes"
check "drelm depends on nothing that only the programs need (libpng, the other drelm packages)" 0 "" "" -- \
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

# What the packages hold, unpacked here without installing them.
contents=$work/contents
mkdir -p "$contents"
for deb in "$plugin_deb" "$dev_deb" "$tools_deb"; do
  dpkg-deb -x "$deb" "$contents/$(dpkg-deb -f "$deb" Package)"
done
check "drelm holds the plugin in the multiarch library directory" 0 "./usr/lib/$multiarch/tarvel/libdrelm.so" "" -- \
  sh -c 'dpkg-deb -c "$1" | awk "{ print \$6 }" | grep "/libdrelm\.so$"' sh "$plugin_deb"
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
plugin=$contents/drelm/usr/lib/$multiarch/tarvel/libdrelm.so
check "the plugin is hardened" 0 $'relro\nbindnow' "" -- hardening "$plugin"
check "drelm-dbgsym holds the plugin's debugging symbols" 0 "$(debug_file "$plugin")" "" -- \
  sh -c 'dpkg-deb -c "$1" | awk "{ print \$6 }" | grep -x "$2"' sh "$plugin_dbgsym_deb" "$(debug_file "$plugin")"
for program in "$contents"/drelm-tools/usr/bin/drelm-demo "$contents"/drelm-tools/usr/bin/tarvel-host; do
  check "${program##*/} is hardened" 0 $'relro\nbindnow\npie' "" -- hardening "$program"
  check "drelm-tools-dbgsym holds ${program##*/}'s debugging symbols" 0 "$(debug_file "$program")" "" -- \
    sh -c 'dpkg-deb -c "$1" | awk "{ print \$6 }" | grep -x "$2"' sh "$tools_dbgsym_deb" "$(debug_file "$program")"
done
# Every package carries the copyright file and the changelog of the source package.
for package in "${packages[@]}"; do
  check "$package carries debian/copyright" 0 "" "" -- \
    cmp "$contents/$package/usr/share/doc/$package/copyright" "$source_dir/debian/copyright"
  check "$package carries debian/changelog" 0 "" "" -- \
    sh -c 'zcat "$1" | cmp - "$2"' sh "$contents/$package/usr/share/doc/$package/changelog.gz" "$source_dir/debian/changelog"
done

# On Debian 12 the packages depend on the SDL 3 that scripts/setup built, which no archive
# has: the testbeds get the same build.
sdl3_debs=()
sdl3_version=$(dpkg-query -W -f='${Version}' libsdl3-0 2>/dev/null)
for deb in /var/cache/drelm/sdl3-backport/libsdl3-0_"$sdl3_version"_*.deb; do
  [ ! -f "$deb" ] || sdl3_debs+=("$deb")
done

# "PRIORITY CODENAME URI SUITE" of each of Debian's own releases and security updates that
# apt is configured with here, from its main component's index for this architecture.
debian_suites() {
  apt-cache policy | awk -v arch="$(dpkg --print-architecture)" '
    $1 ~ /^[0-9]+$/ && $NF == "Packages" { entry = ($3 ~ /\/main$/ && $4 == arch) ? $1 " " $2 " " $3 : ""; next }
    $1 == "release" && entry != "" && /[ ,]o=Debian,/ && /,l=Debian(-Security)?(,|$)/ {
      split(entry, e, " "); sub(/\/main$/, "", e[3])
      codename = $0; sub(/.*,n=/, "", codename); sub(/,.*/, "", codename)
      print e[1], codename, e[2], e[3]
    }
    { entry = "" }'
}
# The release itself, beside its -updates and -security suites; not one that apt installs
# from only when asked, as experimental.
mapfile -t suites < <(debian_suites | awk '$1 > 1')
read -r _ codename _ suite < <(printf '%s\n' "${suites[@]}" | awk '$2 !~ /-/' | head -n 1)
testbeds=$(mktemp -d -p /var/tmp drelm-testbeds.XXXXXX)
# The processes that run inside a testbed.
testbed_processes() {
  local process
  for process in /proc/[0-9]*; do
    case $(readlink "$process/root" 2>/dev/null) in "$testbeds"/*) echo "${process#/proc/}" ;; esac
  done
}
# Each test runs in a process namespace of its own, which ends with everything in it when
# its unshare is killed: a check that ends early leaves none of autopkgtest or apt at work.
test_runs=()
close_testbeds() {
  local root tries=100
  [ "${#test_runs[@]}" -eq 0 ] || kill -KILL "${test_runs[@]}" 2>/dev/null
  wait
  while [ -n "$(testbed_processes)" ] && [ "$tries" -gt 0 ]; do sleep 0.1; tries=$((tries - 1)); done
  for root in "$testbeds"/*/root; do ! mountpoint -q "$root" || umount -R -l "$root"; done
  rm -rf --one-file-system "$testbeds" "$work"
}
trap close_testbeds EXIT
trap "exit 1" HUP INT TERM
check "apt is configured with a Debian release to make the testbeds of" 0 "" "" -- test -n "${suite:-}"
# Without a testbed, the checks that need one cannot run.
[ -n "${suite:-}" ] || { report_checks; exit 1; }
printf '%s\n' "${suites[@]}" | awk '{ print "deb", $3, $4, "main" }' >"$testbeds/sources.list"
# How apt reaches and trusts the archive here holds in the testbeds too (a snapshot of the
# archive, for one, whose Release files have passed their Valid-Until date).
mapfile -t apt_options < <(apt-config dump --no-empty --format '%f "%v";%n' \
  Acquire::Check-Valid-Until Acquire::Check-Date Acquire::http::Proxy Acquire::https::Proxy)
mmdebstrap_options=(--quiet --mode=root --variant=apt --aptopt='Acquire::Languages "none"')
for option in "${apt_options[@]}"; do mmdebstrap_options+=("--aptopt=$option"); done
! grep -q ' https://' "$testbeds/sources.list" || mmdebstrap_options+=(--include=ca-certificates)

# The testbeds' common root: the release's essential packages and apt, with every package
# that the tests, autopkgtest and the drelm packages need downloaded into apt's cache, but
# not installed. The packages that an earlier run downloaded are put there first, for apt
# to take those that are still current, and what the cache then holds is kept for the next.
cache=/var/cache/drelm/testbed/$codename-$(dpkg --print-architecture)
mkdir -p "$cache"
# The Depends of every test in debian/tests/control, but the drelm packages, one a line.
test_dependencies() {
  awk '/^Depends:/ { sub(/^Depends:/, ""); print; more = 1; next } /^[ \t]/ && more { print; next } { more = 0 }' \
    "$source_dir/debian/tests/control" | tr ',' '\n' | sed 's/([^)]*)//; s/|.*//; s/[[:space:]]//g' | grep -v '^drelm' | grep . | sort -u
}
mapfile -t tests < <(awk '/^Tests:/ { sub(/^Tests:/, ""); gsub(/,/, " "); for (i = 1; i <= NF; i++) print $i }' \
  "$source_dir/debian/tests/control")
# autopkgtest unpacks the source package in the testbed with dpkg-source, from dpkg-dev.
TESTBED_PACKAGES="dpkg-dev $(test_dependencies | xargs)"
export TESTBED_CACHE=$cache TESTBED_PACKAGES
base=$testbeds/base
# mmdebstrap says what it cannot do in a chroot (make the mounts of its root private), which
# is no fault: what it says is shown when it fails.
make_base() {
  mmdebstrap "${mmdebstrap_options[@]}" --skip=essential/unlink,cleanup/apt \
    --setup-hook='mkdir -p "$1/var/cache/apt/archives" && find "$TESTBED_CACHE" -name "*.deb" -exec cp -t "$1/var/cache/apt/archives" {} +' \
    --customize-hook="copy-in $plugin_deb $dev_deb $tools_deb ${sdl3_debs[*]} /tmp" \
    --customize-hook='chroot "$1" sh -c "apt-get install --download-only -y -qq --no-install-recommends /tmp/*.deb $TESTBED_PACKAGES"' \
    --customize-hook='chroot "$1" apt-get autoclean -qq' \
    "$suite" "$base" "$testbeds/sources.list" >"$testbeds/mmdebstrap.log" 2>&1 ||
    { cat "$testbeds/mmdebstrap.log"; return 1; }
  touch "$testbeds/base-made"
  local deb
  for deb in "$base"/var/cache/apt/archives/*.deb; do
    [ -f "$cache/${deb##*/}" ] || cp -p "$deb" "$cache/" || return
  done
  for deb in "$cache"/*.deb; do
    [ ! -f "$deb" ] || [ -f "$base/var/cache/apt/archives/${deb##*/}" ] || rm "$deb"
  done
}
check "mmdebstrap makes the testbeds' root of Debian $codename" 0 "" "" -- make_base
[ -e "$testbeds/base-made" ] || { report_checks; exit 1; }

# A testbed of its own: an overlay over the common root, which it leaves as it is.
open_testbed() {
  mkdir -p "$1/upper" "$1/work" "$1/root" &&
    mount -t overlay overlay -o "lowerdir=$base,upperdir=$1/upper,workdir=$1/work" "$1/root" &&
    mount -t proc proc "$1/root/proc" &&
    mount -t devpts -o newinstance,ptmxmode=0666 devpts "$1/root/dev/pts"
}
# The tests run side by side, each in its own testbed, as autopkgtest runs them in a testbed
# that it resets between tests: a test passes only with what its own Depends install.
for name in "${tests[@]}"; do
  dir=$testbeds/test-$name
  if open_testbed "$dir" >"$dir.log" 2>&1; then
    unshare --pid --fork --kill-child=KILL -- sh -c 'autopkgtest "$@"; echo $? >"$0"' "$dir/status" \
      --test-name="$name" --output-dir="$dir/output" "$changes" "${sdl3_debs[@]}" -- chroot "$dir/root" >>"$dir.log" 2>&1 &
    test_runs+=($!)
  else
    echo 1 >"$dir/status"
  fi
done

# Meanwhile, in one more testbed, apt installs the packages one after the other and removes
# them again, taking every file of theirs away.
packages_root=$testbeds/packages/root
in_packages_root() {
  chroot "$packages_root" env DEBIAN_FRONTEND=noninteractive "$@"
}
apt_install() {
  in_packages_root apt-get install -y -qq --no-install-recommends "$@" >"$work/apt.log" 2>&1 || cat "$work/apt.log"
}
installed_drelm_packages() {
  # dpkg-query fails for the packages it has never heard of, which is no error here.
  { in_packages_root dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
    awk '$NF == "installed" { print $1 }'
}
apt_remove() {
  in_packages_root apt-get remove -y -qq "$1" >"$work/apt.log" 2>&1 || cat "$work/apt.log"
}
if open_testbed "$testbeds/packages" && cp -t "$packages_root/tmp" "$plugin_deb" "$dev_deb" "$tools_deb" "${sdl3_debs[@]}"; then
  sdl3_debs_there=()
  for deb in "${sdl3_debs[@]}"; do sdl3_debs_there+=("/tmp/${deb##*/}"); done
  check "apt installs drelm" 0 "" "" -- apt_install "/tmp/${plugin_deb##*/}" "${sdl3_debs_there[@]}"
  check "apt installs drelm-dev" 0 "" "" -- apt_install "/tmp/${dev_deb##*/}"
  check "apt installs drelm-tools" 0 "" "" -- apt_install "/tmp/${tools_deb##*/}"
  for package in drelm-tools drelm-dev drelm; do
    in_packages_root dpkg -L "$package" | while read -r path; do [ -d "$packages_root$path" ] || echo "$path"; done >"$work/$package.files"
    check "apt removes $package" 0 "" "" -- apt_remove "$package"
    check "removing $package leaves none of its files" 0 "" "" -- \
      sh -c 'while read -r path; do [ ! -e "$1$path" ] || echo "$path"; done <"$2"' sh "$packages_root" "$work/$package.files"
  done
  check "no drelm package is left installed" 0 "" "" -- installed_drelm_packages
else
  check "the testbed for installing the packages opens" 0 "" "" -- false
fi

wait
test_runs=()
# "NAME RESULT" from autopkgtest's summary, and whether autopkgtest passed the test: a
# superficial test that passes alone is a neutral result to it, exit status 8.
autopkgtest_result() {
  local dir=$testbeds/test-$1 status
  status=$(cat "$dir/status")
  awk '{ print $1, $2 }' "$dir/output/summary" 2>/dev/null
  [ "$status" = 0 ] || { [ "$status" = 8 ] && grep -q ' PASS (superficial)$' "$dir/output/summary"; }
}
for name in "${tests[@]}"; do
  check "autopkgtest: $name passes in a testbed of its own" 0 "$name PASS" "" -- autopkgtest_result "$name"
  autopkgtest_result "$name" >/dev/null || tail -n 40 "$testbeds/test-$name.log" | sed 's/^/  | /'
done

report_checks
