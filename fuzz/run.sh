#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang and runs each for the given number
# of seconds on its working corpus and its seeds, then prints one line per
# target: runs, seconds, cores, runs a second (and per core), findings.
#
#   bash fuzz/run.sh [SECONDS [JOBS [TARGET...]]]     e.g. fuzz/run.sh 600 4 gif tga
#
# SECONDS defaults to 60. JOBS above 1 runs that many processes of a target at
# once (libFuzzer's -fork), which go on past a finding and collect them all;
# a single process stops at the first. TARGETs are the names after fuzz_
# (default: all). FUZZ_BUILD names the build folder (default build-fuzz).
#
# In the build folder: corpus/<target> the working corpus, which grows from
# run to run; findings/<target> the inputs of crashes, sanitizer reports,
# leaks, state leaks (crash-*), timeouts (timeout-*) and memory blow-ups
# (oom-*); logs/<target>.log the fuzzer's output.
set -eu
seconds=${1:-60}
jobs=${2:-1}
shift $(($# > 2 ? 2 : $#))
build=${FUZZ_BUILD:-build-fuzz}
cd "$(dirname "$0")/.."
root=$PWD
# Two runs started together (other targets, say) would configure the same
# build folder at once, and one of them fails: the second waits here.
mkdir -p "$build"
(
  flock 9
  cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVISTREL_FUZZ=ON -DVISTREL_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null
) 9>"$build/.build-lock"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi

for name in "${targets[@]}"; do
  target=$root/$build/fuzz/fuzz_$name
  [ -x "$target" ] || { echo "no target fuzz_$name" >&2; exit 2; }
  seeds=$root/fuzz/seeds/$name
  work=$root/$build/corpus/$name
  findings=$root/$build/findings/$name
  log=$root/$build/logs/$name.log
  mkdir -p "$work" "$seeds" "$findings" "$(dirname "$log")"
  dict=$root/fuzz/dict/$name.dict
  [ "$name" = wndproc ] && dict=$root/fuzz/dict/tga.dict  # its pictures are TGA files
  options=(-max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/")
  [ -f "$dict" ] && options+=(-dict="$dict")
  # Their mutator repeats markers, scans and chunks (fuzz_repeats.h): room
  # for floods of them from the first run, not only once libFuzzer's length
  # control has grown its inputs.
  case $name in jpeg | png) options+=(-max_len=524288) ;; esac
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  before=$(ls "$findings" | wc -l)
  start=$(date +%s.%N)
  # fork mode puts its job files in the temporary folder; run from the
  # findings folder so that nothing lands in the source tree.
  (cd "$findings" && "$target" "${options[@]}" "$work" "$seeds") >"$log" 2>&1 || true
  end=$(date +%s.%N)
  # A single process ends with its stat:: lines; fork mode with a "#runs:"
  # status line per finished job.
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' | tail -1)
  [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+: cov' "$log" | tail -1 | tr -dc 0-9)
  runs=${runs:-0}
  found=$(( $(ls "$findings" | wc -l) - before ))
  awk -v n="$name" -v r="$runs" -v s0="$start" -v s1="$end" -v j="$jobs" -v f="$found" 'BEGIN {
    t = s1 - s0; if (t <= 0) t = 1
    printf "fuzz_%-8s %12d runs %7.0f s %2d cores %8.0f runs/s %8.0f per core  findings %d\n", n, r, t, j, r / t, r / t / j, f
  }'
done
