#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-package.sh BUILD
# Checks the Debian package that `make package` left in BUILD: its fields
# and its files with dpkg-deb, lintian's verdict (no error and no warning)
# when lintian is installed, then unpacks it into a scratch root with
# dpkg -x and runs the programs from there on the sample pictures it holds.
set -u
build=${1:?usage: check-package.sh BUILD}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The program's version, and the package's with its Debian revision.
upstream=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
release=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_RELEASE "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
version=$upstream${release:+-$release}
arch=$(dpkg --print-architecture)
deb=$build/vistrel_${version}_${arch}.deb
if [ -z "$version" ] || [ ! -f "$deb" ]; then
  echo "FAIL: no package vistrel_${version}_${arch}.deb in $build (make package builds it)"
  exit 1
fi
echo "== $deb"

# The control fields.
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read the package"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vistrel ] || fail "Package is '$(field Package)', not vistrel"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)', not $arch"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ "$(field Description | wc -l)" -ge 2 ] || fail "the Description has no paragraph under its summary"
depends=$(field Depends)
# libstdc++6 among them shows the package uses the system's C++ runtime.
for lib in libc6 libsdl2-2.0-0 libx11-6 libxext6 libstdc++6 libpng16-16; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done
# The JPEG library's package name differs between distributions.
[[ ", $depends" == *", libjpeg"* ]] || fail "Depends lacks the JPEG library: $depends"

# The files: what a user and a desktop look for, and nothing else.
contents=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }')
expected=(usr/bin/vistrel usr/bin/vistrel-dump
  usr/share/man/man1/vistrel.1.gz usr/share/man/man1/vistrel-dump.1.gz
  usr/share/applications/vistrel.desktop usr/share/icons/hicolor/scalable/apps/vistrel.svg
  usr/share/metainfo/org.vistrel.vistrel.metainfo.xml
  usr/share/doc/vistrel/README.md usr/share/doc/vistrel/copyright usr/share/doc/vistrel/changelog.Debian.gz)
grep -q '^\./usr/lib/.*vistrel/vistrel-sdl\.so$' <<<"$contents" || fail "the package lacks the SDL2 display's module"
for sample in "$(dirname "$0")"/../samples/*; do
  expected+=("usr/share/doc/vistrel/samples/$(basename "$sample")")
done
for f in "${expected[@]}"; do
  grep -qx "./$f" <<<"$contents" || fail "the package lacks /$f"
done
while read -r f; do
  case $f in
  ./usr/bin/vistrel | ./usr/bin/vistrel-dump | ./usr/share/man/man1/vistrel*.1.gz | ./usr/share/applications/vistrel.desktop) ;;
  ./usr/share/metainfo/org.vistrel.vistrel.metainfo.xml | ./usr/share/lintian/overrides/vistrel) ;;
  ./usr/share/icons/hicolor/*/apps/vistrel.svg | ./usr/share/icons/hicolor/48x48/apps/vistrel.png) ;;
  ./usr/share/doc/vistrel/*) ;;
  ./usr/lib/*/vistrel/vistrel-sdl.so | ./usr/lib/vistrel/vistrel-sdl.so) ;;
  *) fail "the package holds $f, which belongs to no install rule" ;;
  esac
done <<<"$contents"

# lintian, as a distribution would run it on the package.
linted="not checked by lintian (not installed; Debian: lintian, make deps-test installs it)"
if command -v lintian >/dev/null; then
  report=$(lintian --fail-on error,warning "$deb" 2>&1)
  status=$?
  # Said on every run as root, which a package check in a container is.
  report=$(grep -v '^running with root privileges is not recommended!$' <<<"$report")
  [ -n "$report" ] && echo "$report"
  if [ $status -eq 0 ]; then linted="lintian-clean"; else fail "lintian reports errors or warnings (above)"; fi
fi
echo "lintian: $linted"

# Installed into a scratch root, the programs run from there.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root" || fail "dpkg -x cannot unpack the package"
samples=$root/usr/share/doc/vistrel/samples
for sample in "$samples"/*; do
  line=$("$root/usr/bin/vistrel-dump" "$sample" 2>&1)
  [[ $line =~ ^result=[1-9][0-9]*\ present=1\ .*\ bitmap=1\  ]] || fail "vistrel-dump $(basename "$sample"): $line"
done
# An empty working folder and no display: a viewer that took --version for
# a base name finds no picture and ends at once, silent.
out=$(cd "$root" && env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$root/usr/bin/vistrel" --version 2>&1)
rc=$?
if [ $rc -ne 0 ]; then
  fail "vistrel --version ended with status $rc: $out"
elif [[ $out == *"$upstream"* ]]; then
  echo "vistrel --version: $out"
else
  fail "vistrel --version does not print $upstream: '$out'"
fi

if [ $failures -ne 0 ]; then
  echo "$failures package checks failed"
  exit 1
fi
echo "vistrel $version ($arch): fields, files and unpacked programs right, $linted"
