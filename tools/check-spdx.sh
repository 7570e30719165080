#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-spdx.sh [SOURCE_DIR]
# Fails when a file of the source tree (tracked, or new and not ignored)
# lacks the licence line at its top: on line 1, or on line 2 under a '#!'
# line, an XML declaration or a manual page's preprocessor line, which must
# stay first. Pictures, fuzz inputs, the third-party test corpus and binary
# or empty files carry no comment and are left out, and so are a
# distribution's debian/ and a build folder's files. Exits 77 (skipped)
# outside a git checkout, where the tree's files cannot be told from
# build products.
set -u
root=${1:-$(dirname "$0")/..}
tag='SPDX-License-Identifier: MIT'
if ! command -v git >/dev/null || ! git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIPPED: $root is not a git checkout (or git is not installed)"
  exit 77
fi
cd "$root" || exit 1
# The tracked files, and the new ones that are not a build's: a folder
# holding a CMakeCache.txt (debhelper's obj-<arch>/, an in-source build)
# is left out even when .gitignore does not name it.
files() {
  git ls-files -z --cached
  local builds=() cache f b
  while IFS= read -r -d '' cache; do
    builds+=("$(dirname "$cache")/")
  done < <(git ls-files -z --others --exclude-standard -- '*CMakeCache.txt')
  while IFS= read -r -d '' f; do
    for b in "${builds[@]}"; do [[ $b == ./ || $f == "$b"* ]] && continue 2; done
    printf '%s\0' "$f"
  done < <(git ls-files -z --others --exclude-standard)
}
missing=0
checked=0
while IFS= read -r -d '' f; do
  case $f in
  # Ours, among the third-party pictures and their licences.
  tests/data/corpus/README.md) ;;
  LICENSE | fuzz/seeds/* | fuzz/corpus/* | tests/data/* | samples/*) continue ;;
  # A distribution's packaging and its patch stack, under its own terms.
  debian/* | .pc/*) continue ;;
  esac
  shopt -s nocasematch
  case $f in
  *.bmp | *.dib | *.gif | *.pcx | *.tga | *.png | *.jpg | *.jpeg | *.ppm | *.pgm | *.pbm | *.pnm)
    shopt -u nocasematch
    continue
    ;;
  esac
  shopt -u nocasematch
  # Binary, empty or gone from the working tree: nothing to comment.
  [ -f "$f" ] && LC_ALL=C grep -Iq . "$f" || continue
  checked=$((checked + 1))
  first=$(sed -n 1p "$f")
  second=$(sed -n 2p "$f")
  [[ $first == *"$tag"* ]] && continue
  if [[ $first == '#!'* || $first == '<?xml'* || $first == "'\\\""* ]] && [[ $second == *"$tag"* ]]; then
    continue
  fi
  echo "$f: no '$tag' line at its top"
  missing=$((missing + 1))
done < <(files)
if [ $missing -ne 0 ]; then
  echo "$missing of $checked files lack the licence line (a comment in the file's own syntax; after the '#!' line of a script)"
  exit 1
fi
echo "all $checked source, script, build and text files carry the licence line"
