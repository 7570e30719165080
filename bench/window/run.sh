#!/bin/bash
# SPDX-License-Identifier: MIT
# bench/window/run.sh BUILD [ROUNDS] [--only TEXT] [--before OLD_BUILD]
#
# The first picture and the step to the next one as a user sees them: on an
# Xvfb of 1920 x 1200 of its own under openbox, the time from exec to the
# picture's pixels on the screen and from the step key (Space) to the next
# picture's, for one photograph-like scene at 640 x 480, 1024 x 768,
# 1920 x 1080 and 4000 x 3000 as 24-bit BMP, 256-colour GIF, 24-bit TGA and
# 24-bit PCX, the viewer and feh taking turns in the same rounds (feh reads
# no PCX). With --before, an older build's viewer runs in the same rounds as
# a third program, the fair way to measure a change on a shared machine.
# Each viewer run also records the viewer's own stage marks
# (VISTREL_STAGE_MARKS), from which the breakdown table is made; only a
# build with -DVISTREL_BENCH=ON writes them. BUILD holds vistrel and
# vistrel-dump. The tables go to the terminal and to
# BUILD/bench/window/results.md; every run's line to raw.txt beside it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD [ROUNDS] [--only TEXT] [--before OLD_BUILD]}" && pwd)
shift
rounds=11
if [[ $# -gt 0 && $1 != --* ]]; then rounds=$1; shift; fi
only=
before=
while [[ $# -gt 0 ]]; do
    case $1 in
    --only) only=$2; shift 2 ;;
    --before) before=$(cd "$2" && pwd); shift 2 ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
out=$build/bench/window
mkdir -p "$out/pictures"
for tool in Xvfb openbox; do
    command -v $tool >/dev/null || { echo "run.sh: $tool is not installed" >&2; exit 1; }
done
have_feh=1
command -v feh >/dev/null || { echo "run.sh: feh not found; the viewer runs alone" >&2; have_feh=0; }
c++ -O2 -std=c++20 -o "$out/bench-first-pixels" "$here/first_pixels.cpp" -lX11 -lXtst

# The pictures: a soft scene with noise, as a photograph has, in two
# versions (a and b) that differ only in the colour of two flat squares:
# one at the top left, where the viewer's window starts, and one in the
# middle, where feh shows a picture larger than its window. The probe looks
# at the viewer's client (8, 8) and at the middle of feh's window.
if [[ ! -e $out/pictures/done ]]; then
/usr/bin/python3 - "$out/pictures" <<'EOF'
import sys
from PIL import Image, ImageChops
out = sys.argv[1]
def scene(w, h):
    r = Image.linear_gradient('L').rotate(90).resize((w, h)).point(lambda v: 20 + v * 200 // 255)
    g = Image.linear_gradient('L').resize((w, h)).point(lambda v: 30 + v * 200 // 255)
    b = Image.new('L', (w, h), 120)
    noise = Image.effect_noise((w, h), 4)
    return Image.merge('RGB', [ImageChops.add(c, noise, 1, -128) for c in (r, g, b)])
colours = {'a': (40, 90, 200), 'b': (200, 60, 40)}
for w, h in [(640, 480), (1024, 768), (1920, 1080), (4000, 3000)]:
    base = scene(w, h)
    for tag, c in colours.items():
        im = base.copy()
        im.paste(c, (0, 0, 32, 32))
        im.paste(c, (w // 2 - 48, h // 2 - 48, w // 2 + 48, h // 2 + 48))
        stem = f'{out}/{tag}-{w}x{h}'
        im.save(stem + '.bmp')
        im.save(stem + '.tga')
        im.save(stem + '.pcx')
        im.quantize(256).save(stem + '.gif')
EOF
touch "$out/pictures/done"
fi

server_log=$(mktemp)
rm -f "$out/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$out/display" 2>"$server_log" &
server=$!
for _ in $(seq 100); do [[ -s $out/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$out/display")
rm -f "$out/openbox-ready"
openbox --sm-disable --startup "touch $out/openbox-ready" >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do [[ -e $out/openbox-ready ]] && break; sleep 0.1; done
trap 'kill $wm $server 2>/dev/null; rm -f "$server_log"' EXIT

colour() {  # the colour at (X, Y) of a picture file (a PPM of the viewer's, or the file as Pillow reads it)
    /usr/bin/python3 -c "
import sys; from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB'); x, y = int(sys.argv[2]), int(sys.argv[3])
print('%02X%02X%02X' % im.getpixel((x, y)))" "$@"
}

results=$out/raw.txt
: >"$results"
programs=(vistrel)
[[ -n $before ]] && programs+=(before)
for size in 640x480 1024x768 1920x1080 4000x3000; do
    for kind in bmp gif tga pcx; do
        file=$size.$kind
        [[ -n $only && $file != *$only* ]] && continue
        a=$out/pictures/a-$file
        b=$out/pictures/b-$file
        "$build/vistrel-dump" --ppm "$out/shown-a.ppm" "$a" >"$out/dump.txt"
        "$build/vistrel-dump" --ppm "$out/shown-b.ppm" "$b" >/dev/null
        ours_a=$(colour "$out/shown-a.ppm" 8 8)
        ours_b=$(colour "$out/shown-b.ppm" 8 8)
        w=${size%x*}
        h=${size#*x}
        theirs_a=$(colour "$a" $((w / 2)) $((h / 2)))
        theirs_b=$(colour "$b" $((w / 2)) $((h / 2)))
        progs=("${programs[@]}")
        [[ $have_feh == 1 && $kind != pcx ]] && progs+=(feh)
        for round in $(seq "$rounds"); do
            # Each program in turn goes first, so that none always meets the
            # server and the window manager straight after another.
            n=${#progs[@]}
            for k in $(seq 0 $((n - 1))); do
                prog=${progs[$(((k + round) % n))]}
                case $prog in
                vistrel | before)
                    bin=$build/vistrel
                    [[ $prog == before ]] && bin=$before/vistrel
                    line=$("$out/bench-first-pixels" vistrel 8 8 "$ours_a" --step "$ours_b" --marks "$out/marks.txt" \
                           -- "$bin" "$a" "$b" || true)
                    echo "$file $prog round=$round $line $(cat "$out/dump.txt")" >>"$results" ;;
                feh)
                    line=$("$out/bench-first-pixels" feh mid mid "$theirs_a" --step "$theirs_b" -- feh "$a" "$b" || true)
                    echo "$file feh round=$round $line" >>"$results" ;;
                esac
            done
        done
    done
done

/usr/bin/python3 "$here/summary.py" "$results" "$out/results.md"
