#!/usr/bin/env bash
# Installs the Debian packages a build needs when they are missing; as root
# with apt-get, otherwise it only says what is missing.
set -eu
want=(g++ cmake make pkg-config libsdl2-dev libgtest-dev)
if [ "${1:-}" = test ]; then
  # The display and a window manager for the end-to-end test, and the independent decoders and
  # encoders the reference tests compare with (they skip without them).
  want+=(xvfb xdotool x11-apps x11-utils openbox python3-pil netpbm imagemagick libstb-dev)
fi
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
