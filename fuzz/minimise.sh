#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Minimises the seeds: libFuzzer's -merge=1 keeps, of a target's seeds and
# its working corpus, a smallest set that reaches the same coverage, and that
# set becomes fuzz/seeds/<target> when it stays under 2 MB (else the seeds
# stay as they are). Seeds that merge keeps keep their names; a seed with a
# name of its own (not a sha1 sum: a finding's input or a file that shows a
# case) and an input that ends a run on its own (a finding not mended yet)
# are kept whatever merge says.
#
#   bash fuzz/minimise.sh [TARGET...]     (after fuzz/run.sh; FUZZ_BUILD as there)
set -eu
build=${FUZZ_BUILD:-build-fuzz}
limit=$((2 * 1024 * 1024))
cd "$(dirname "$0")/.."
root=$PWD
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do [ -x "$t" ] && targets+=("$(basename "$t" | sed 's/^fuzz_//')"); done
fi
for name in "${targets[@]}"; do
  target=$root/$build/fuzz/fuzz_$name
  seeds=$root/fuzz/seeds/$name
  work=$root/$build/corpus/$name
  mkdir -p "$seeds" "$work"
  scratch=$(mktemp -d)
  mkdir "$scratch/out"
  (cd "$scratch" && "$target" -merge=1 -timeout=2 -rss_limit_mb=2048 out "$seeds" "$work") >"$scratch/log" 2>&1 || true
  for seed in "$seeds"/*; do
    [ -f "$seed" ] || continue
    sum=$(sha1sum "$seed" | cut -d' ' -f1)
    if [ -f "$scratch/out/$sum" ]; then
      [ "$sum" = "$(basename "$seed")" ] || mv "$scratch/out/$sum" "$scratch/out/$(basename "$seed")"
    elif ! [[ $(basename "$seed") =~ ^[0-9a-f]{40}$ ]]; then
      cp "$seed" "$scratch/out/"
    elif ! (cd "$scratch" && "$target" -runs=1 "$seed") >/dev/null 2>&1; then
      cp "$seed" "$scratch/out/"
    fi
  done
  before="$(ls "$seeds" | wc -l) files, $(du -sb "$seeds" | cut -f1) bytes"
  size=$(du -sb "$scratch/out" | cut -f1)
  if [ "$size" -lt "$limit" ]; then
    rm -f "$seeds"/*
    cp "$scratch/out"/* "$seeds"/
    echo "fuzz_$name: seeds $before -> $(ls "$seeds" | wc -l) files, $size bytes"
  else
    echo "fuzz_$name: merged set $size bytes is over the limit; seeds left as they are ($before)"
  fi
  rm -rf "$scratch"
done
