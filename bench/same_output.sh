#!/bin/bash
# SPDX-License-Identifier: MIT
# bench/same_output.sh OLD_DUMP NEW_DUMP [FOLDER...]
#
# A speed-up must not change a byte: runs two vistrel-dump builds on every
# file under the folders (by default the shared corpus, the test fixtures,
# the samples and the bench pictures of build-bench) and compares their
# printed line, --bmp and --ppm outputs. Prints the files that differ and
# exits 1 if any does.
set -uo pipefail
old=${1:?usage: same_output.sh OLD_DUMP NEW_DUMP [FOLDER...]}
new=${2:?usage: same_output.sh OLD_DUMP NEW_DUMP [FOLDER...]}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
folders=("$@")
if [[ ${#folders[@]} -eq 0 ]]; then
    folders=(/work/shared/corpus "$root/tests" "$root/samples" "$root/build-bench/bench/pictures")
fi
work=$(mktemp -d /tmp/vistrel-same.XXXXXX)
trap 'rm -rf "$work"' EXIT
files=0
differ=0
while IFS= read -r -d '' file; do
    files=$((files + 1))
    "$old" --bmp "$work/a.bmp" --ppm "$work/a.ppm" "$file" >"$work/a.txt" 2>/dev/null
    "$new" --bmp "$work/b.bmp" --ppm "$work/b.ppm" "$file" >"$work/b.txt" 2>/dev/null
    for part in txt bmp ppm; do
        if [[ -e $work/a.$part || -e $work/b.$part ]] && ! cmp -s "$work/a.$part" "$work/b.$part"; then
            echo "differs ($part): $file"
            differ=$((differ + 1))
            break
        fi
    done
    rm -f "$work"/a.* "$work"/b.*
done < <(find "${folders[@]}" -type f ! -name '*.cpp' ! -name '*.h' ! -name '*.txt' ! -name '*.md' \
             ! -name 'CMakeLists.txt' -print0 2>/dev/null)
echo "$files files, $differ differ"
[[ $differ -eq 0 ]]
