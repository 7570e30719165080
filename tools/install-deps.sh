#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# install-deps.sh demo | package | test | bench
# Installs the Debian packages a build needs when they are missing; as root
# with apt-get, otherwise it only says what is missing.
set -eu
want=(g++ cmake make pkg-config libsdl2-dev libx11-dev libxext-dev libpng-dev libjpeg-dev)
case "${1:-demo}" in
package | test)
  # dpkg-shlibdeps computes the package's dependencies.
  want+=(dpkg-dev file)
  ;;&
test)
  # GoogleTest; clang with its sanitizer runtime for the second sanitizer
  # build; the display for the end-to-end test; the checkers of the manual
  # pages, the desktop entry, the AppStream metainfo and the package; and
  # the independent decoders and encoders the reference tests and the
  # cross-check compare with (they skip without them).
  want+=(libgtest-dev clang libclang-rt-dev xvfb xdotool x11-apps x11-utils openbox groff-base man-db desktop-file-utils
    appstream lintian
    python3-pil netpbm imagemagick graphicsmagick ffmpeg libstb-dev)
  ;;
bench)
  # Google Benchmark; the yardsticks (stb_image, giflib, netpbm's pcxtoppm);
  # callgrind for instruction counts and perf for profiles; Pillow for the
  # pictures and the PNG and JPEG yardstick, ImageMagick for the interlaced
  # PNG; and for the window's table an X server of its own, a window
  # manager, feh and Xlib (with XTest, for the step key) for the probe.
  want+=(libbenchmark-dev libstb-dev libgif-dev netpbm valgrind linux-perf python3-pil imagemagick
    xvfb openbox feh libx11-dev libxtst-dev)
  ;;
esac
missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "missing Debian packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
