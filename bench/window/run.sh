#!/bin/bash
# SPDX-License-Identifier: MIT
# bench/window/run.sh BUILD [ROUNDS]
#
# The time from exec to the first picture's pixels on the screen, the peak
# resident memory and the threads, for the viewer and, paired in the same
# run on the same files, feh: on an Xvfb of 1920 x 1080 of its own under
# openbox, for a 640 x 480 BMP and GIF and a 4000 x 3000 BMP. BUILD holds
# vistrel and vistrel-dump (any build folder). feh is left out when missing.
# The table goes to the terminal and to BUILD/bench/window/results.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run.sh BUILD [ROUNDS]}" && pwd)
rounds=${2:-11}
out=$build/bench/window
mkdir -p "$out"
for tool in Xvfb openbox; do
    command -v $tool >/dev/null || { echo "run.sh: $tool is not installed" >&2; exit 1; }
done
have_feh=1
command -v feh >/dev/null || { echo "run.sh: feh not found; the viewer runs alone" >&2; have_feh=0; }
c++ -O2 -std=c++20 -o "$out/bench-first-pixels" "$here/first_pixels.cpp" -lX11

# The pictures: a soft scene with noise, as a photograph has, and a flat
# corner where the probe looks. feh shows a picture larger than the screen
# scaled down or from its middle, so the large one is flat over both places
# (a BMP's load does not depend on what its pixels hold).
/usr/bin/python3 - "$out" <<'EOF'
import random, sys
from PIL import Image
out = sys.argv[1]
random.seed(7)
def scene(w, h):
    im = Image.new('RGB', (w, h))
    px = im.load()
    for y in range(h):
        for x in range(w):
            n = random.randint(-6, 6)
            px[x, y] = (max(0, min(255, x * 200 // w + n)), max(0, min(255, y * 200 // h + 30 + n)),
                        max(0, min(255, 120 + n)))
    return im
small = scene(640, 480)
small.paste((40, 90, 200), (0, 0, 32, 32))
small.save(f'{out}/scene-640x480.bmp')
small.quantize(256).save(f'{out}/scene-640x480.gif')
big = small.resize((4000, 3000))
big.paste((40, 90, 200), (0, 0, 3000, 2200))
big.save(f'{out}/scene-4000x3000.bmp')
EOF

server_log=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$out/display" 2>"$server_log" &
server=$!
for _ in $(seq 100); do [[ -s $out/display ]] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$out/display")
rm -f "$out/openbox-ready"
openbox --sm-disable --startup "touch $out/openbox-ready" >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do [[ -e $out/openbox-ready ]] && break; sleep 0.1; done
trap 'kill $wm $server 2>/dev/null; rm -f "$server_log"' EXIT

expect() {  # the colour a program should show at (8, 8): the viewer's device bitmap, or the file's
    /usr/bin/python3 -c "
import sys; from PIL import Image
im = Image.open(sys.argv[1]).convert('RGB'); print('%02X%02X%02X' % im.getpixel((8, 8)))" "$1"
}

results=$out/raw.txt
: >"$results"
for file in scene-640x480.bmp scene-640x480.gif scene-4000x3000.bmp; do
    path=$out/$file
    "$build/vistrel-dump" --ppm "$out/shown.ppm" "$path" >"$out/dump.txt"
    ours=$(expect "$out/shown.ppm")
    theirs=$(expect "$path")
    for round in $(seq "$rounds"); do
        # The two take turns at going first, so that neither always meets
        # the server and the window manager straight after the other.
        order=(vistrel feh)
        (( round % 2 == 0 )) && order=(feh vistrel)
        for prog in "${order[@]}"; do
            if [[ $prog == vistrel ]]; then
                echo "$file vistrel round=$round $("$out/bench-first-pixels" vistrel 8 8 "$ours" -- "$build/vistrel" "$path" || true) $(cat "$out/dump.txt")" >>"$results"
            elif [[ $have_feh == 1 ]]; then
                echo "$file feh round=$round $("$out/bench-first-pixels" feh 8 8 "$theirs" -- feh "$path" || true)" >>"$results"
            fi
        done
    done
done

/usr/bin/python3 - "$results" "$out/results.md" <<'EOF'
import re, statistics, sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split()
    f, prog = parts[0], parts[1]
    kv = dict(p.split('=', 1) for p in parts[2:] if '=' in p)
    rows.setdefault((f, prog), []).append(kv)
screen_w, screen_h = 1920 - 2, 1080 - 25   # less openbox's frame
out = ['| picture | program | exec to pixels, median (min) ms | peak memory MiB | goal MiB | threads |',
       '|---|---|---|---|---|---|']
for (f, prog), runs in rows.items():
    ms = [float(r['ms']) for r in runs if r.get('ms', 'none') != 'none']
    hwm = [int(r['hwm_kib']) for r in runs if r.get('hwm_kib', '?').isdigit()]
    threads = sorted({r.get('threads', '?') for r in runs})
    goal = ''
    if prog == 'vistrel':
        r = runs[0]
        w, h = int(r['width']), int(r['height'])
        packed = 40 + 4 * int(r['palette']) + int(r['sizeimage'])
        surface = min(w, screen_w) * min(h, screen_h) * 4
        goal = '%.1f' % ((packed + w * h * 4 + surface) / 2**20 + 16)
    t = '%.1f (%.1f)' % (statistics.median(ms), min(ms)) if ms else 'none shown'
    m = '%.1f' % (statistics.median(hwm) / 1024) if hwm else '?'
    out.append(f'| {f} | {prog} | {t} | {m} | {goal} | {",".join(threads)} |')
# Paired: the viewer's time less feh's in the same round, and the rounds in
# which the viewer was first on the screen.
out.append('')
for f in dict.fromkeys(f for f, _ in rows):
    ours = {r['round']: float(r['ms']) for r in rows.get((f, 'vistrel'), []) if r.get('ms', 'none') != 'none'}
    theirs = {r['round']: float(r['ms']) for r in rows.get((f, 'feh'), []) if r.get('ms', 'none') != 'none'}
    both = [k for k in ours if k in theirs]
    if both:
        d = [ours[k] - theirs[k] for k in both]
        q = [ours[k] / theirs[k] for k in both]
        out.append(f'{f}: vistrel less feh, paired, median {statistics.median(d):+.1f} ms '
                   f'(vistrel / feh {statistics.median(q):.2f}); vistrel ahead in {sum(x < 0 for x in d)} of {len(d)} rounds')
text = '\n'.join(out) + '\n'
print(text)
open(sys.argv[2], 'w').write(text)
EOF
