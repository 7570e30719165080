#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Line and branch coverage of the decoders and the layer's DIB conversion
# over the fuzz corpora: the fuzz targets built with clang's source-based
# coverage replay every seed (and the working corpus of earlier runs, when
# there is one) once, and llvm-cov reports per file.
#
#   bash fuzz/coverage.sh [BUILD]        (make coverage; BUILD defaults to build-coverage)
#
# FUZZ_BUILD names the fuzz build whose working corpora are replayed too
# (default build-fuzz). llvm-cov show with the same profile and objects gives
# the lines left uncovered:
#   llvm-cov show -instr-profile=BUILD/coverage.profdata BUILD/fuzz/fuzz_gif gif/lzw.cpp
set -eu
build=${1:-build-coverage}
corpora=${FUZZ_BUILD:-build-fuzz}/corpus
cd "$(dirname "$0")/.."
root=$PWD
profdata=$(command -v llvm-profdata || command -v llvm-profdata-14)
cov=$(command -v llvm-cov || command -v llvm-cov-14)
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVISTREL_FUZZ=ON -DVISTREL_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$build" -j "$(( $(nproc) < 8 ? $(nproc) : 8 ))" >/dev/null

profiles=$root/$build/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  inputs=("fuzz/seeds/${name#fuzz_}")
  [ -d "$corpora/${name#fuzz_}" ] && inputs+=("$corpora/${name#fuzz_}")
  objects+=(-object "$target")
  # One process for the lot; should an input abort it (a finding not yet
  # mended), the profile of that process is lost, so then one process per
  # input.
  if ! LLVM_PROFILE_FILE="$profiles/$name-all-%p.profraw" "$target" -runs=0 "${inputs[@]}" >/dev/null 2>&1; then
    rm -f "$profiles/$name-all-"*.profraw
    find "${inputs[@]}" -type f -print0 |
      LLVM_PROFILE_FILE="$profiles/$name-%p.profraw" xargs -0 -n 1 -P 4 "$target" -runs=1 >/dev/null 2>&1 || true
  fi
done
"$profdata" merge -sparse "$profiles"/*.profraw -o "$build/coverage.profdata"
sources=(dib gif pcx tga jpeg png shell/command_line.cpp shell/folders.cpp platform/gdi_dib.cpp platform/gdi_dib_simd.cpp)
[ -d bmp ] && sources+=(bmp)
"$cov" report -instr-profile="$build/coverage.profdata" "${objects[@]:1}" -show-region-summary=false \
  -show-branch-summary=true -show-functions=false "${sources[@]/#/$root/}"
