#!/bin/bash
# SPDX-License-Identifier: MIT
# bench/peers/run.sh BUILD [compare.py options]
#
# Side by side on every benchmark picture: the floor program, vistrel-dump,
# stb_image, giflib and netpbm's pcxtoppm. BUILD is a build folder made with
# -DVISTREL_BENCH=ON (the Makefile's bench target makes build-bench). The
# pictures are written on first use. The table goes to the terminal and to
# BUILD/bench/results.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run.sh BUILD [--rounds N] [--only SUBSTRING]}
shift
for tool in "$build/vistrel-dump" "$build/bench/bench-floor" "$build/bench/bench-encode"; do
    if [[ ! -x $tool ]]; then
        echo "run.sh: $tool is missing; build $build with -DVISTREL_BENCH=ON" >&2
        exit 1
    fi
done
command -v pcxtoppm >/dev/null || echo "run.sh: pcxtoppm not found; PCX files go without it" >&2
if ! ls "$build/bench/pictures/"*-640x480.* >/dev/null 2>&1; then
    cmake --build "$build" --target bench-pictures
fi
exec /usr/bin/python3 "$here/compare.py" "$build" --out "$build/bench/results.md" "$@"
