#!/bin/bash
# SPDX-License-Identifier: MIT
# bench/profile.sh BUILD FILE...
#
# Where the time of a whole vistrel-dump FILE goes: perf samples of the CPU
# clock (this machine has no hardware counters), by function and by source
# line. BUILD should carry debug information for the lines, e.g.
#   cmake -S . -B build-bench-prof -DCMAKE_BUILD_TYPE=Release \
#         -DCMAKE_CXX_FLAGS="-g -fno-omit-frame-pointer" -DVISTREL_BENCH=ON -DVISTREL_TESTS=OFF
# Without perf, callgrind gives the instruction counts instead:
#   valgrind --tool=callgrind BUILD/vistrel-dump FILE && callgrind_annotate --auto=yes
set -euo pipefail
build=${1:?usage: profile.sh BUILD FILE...}
shift
data=$(mktemp /tmp/vistrel-perf.XXXXXX)
trap 'rm -f "$data"' EXIT
for file in "$@"; do
    echo "== $(basename "$file")"
    perf record -q -e cpu-clock -F 10000 -o "$data" "$build/vistrel-dump" "$file" >/dev/null 2>&1
    echo "-- functions"
    perf report -i "$data" --no-children --stdio --sort dso,sym 2>/dev/null | grep -E '^ +[0-9]' | head -10 || true
    echo "-- lines of the viewer"
    perf report -i "$data" --no-children --stdio --sort srcline --dsos vistrel-dump 2>/dev/null |
        grep -E '^ +[0-9]' | head -12 || true
done
