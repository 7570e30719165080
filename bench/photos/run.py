#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""PNG and JPEG decode speed: vistrel's loaders against Pillow's decode of
the same files, both in-process, so that neither pays a program's start-up.

    run.py BUILD [--rounds N]

Writes photo-like pictures (smooth light, edges and grain, as a camera's are)
of 4000 x 3000 and 640 x 480 into BUILD/bench/photos on first use, then for
each file runs N rounds, each of both programs in turn:
  vistrel  bench-photo-decode on the file: the load through the loader
           choice without window fitting or device bitmap, the decode into
           the packed DIB alone (bench-loaders times the whole load)
  pillow   Image.open(path).load() in a Python process: the decode alone,
           repeated for at least 0.3 s
The ratio is the median of the rounds' own ratios (the two ran under the
same load); the goal is vistrel's time at most Pillow's (ratio at most 1.0). The table goes
to the terminal and to BUILD/bench/photos.md.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

from PIL import Image, ImageFilter


def photo(width, height):
    """Smooth light, hard edges and grain: what a camera's JPEG holds."""
    small = Image.effect_noise((width // 40, height // 40), 64).convert("RGB")
    light = Image.linear_gradient("L").resize((width, height))
    base = small.resize((width, height), Image.BICUBIC)
    r, g, b = base.split()
    base = Image.merge("RGB", (Image.blend(r, light, 0.5), g, Image.blend(b, light.rotate(90), 0.4)))
    edges = Image.new("L", (width, height), 0)
    for k in range(0, width, width // 9):
        edges.paste(255, (k, 0, k + width // 30, height))
    base = Image.composite(base.filter(ImageFilter.GaussianBlur(1)), base, edges)
    grain = Image.effect_noise((width, height), 12).convert("RGB")
    return Image.blend(base, grain, 0.08)


def write_pictures(folder):
    os.makedirs(folder, exist_ok=True)
    done = os.path.join(folder, ".written")
    if os.path.exists(done):
        return
    for w, h in ((4000, 3000), (640, 480)):
        im = photo(w, h)
        tag = f"{w}x{h}"
        im.save(os.path.join(folder, f"photo-{tag}.jpg"), quality=90)
        im.save(os.path.join(folder, f"photo-progressive-{tag}.jpg"), quality=90, progressive=True)
        im.convert("L").save(os.path.join(folder, f"photo-grey-{tag}.jpg"), quality=90)
        exif = Image.Exif()
        exif[0x0112] = 6
        im.save(os.path.join(folder, f"photo-portrait-{tag}.jpg"), quality=90, exif=exif.tobytes())
        im.save(os.path.join(folder, f"photo-{tag}.png"))
        alpha = im.copy()
        alpha.putalpha(Image.linear_gradient("L").resize((w, h)))
        alpha.save(os.path.join(folder, f"photo-rgba-{tag}.png"))
        im.quantize(256).save(os.path.join(folder, f"photo-palette-{tag}.png"))
        subprocess.run(["convert", os.path.join(folder, f"photo-{tag}.png"), "-interlace", "PNG",
                        os.path.join(folder, f"photo-interlaced-{tag}.png")], check=False)
    open(done, "w").close()


PILLOW_TIMER = r"""
import statistics, sys, time
from PIL import Image
path = sys.argv[1]
Image.open(path).load()
times = []
start = time.perf_counter()
while not times or time.perf_counter() - start < 0.3:
    t0 = time.perf_counter()
    im = Image.open(path)
    im.load()
    times.append((time.perf_counter() - t0) * 1000)
print(statistics.median(times))
"""


def pillow_ms(path):
    out = subprocess.run([sys.executable, "-c", PILLOW_TIMER, path], stdout=subprocess.PIPE,
                         text=True, check=True).stdout
    return float(out)


def vistrel_ms(build, path):
    out = subprocess.run([os.path.join(build, "bench", "bench-photo-decode"), path], stdout=subprocess.PIPE,
                         text=True).stdout.strip()
    return float(out) if out and out != "-" else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--rounds", type=int, default=7)
    args = parser.parse_args()
    folder = os.path.join(args.build, "bench", "photos")
    write_pictures(folder)
    rows = ["| file | vistrel ms | Pillow ms | vistrel / Pillow |", "|---|---:|---:|---:|"]
    missed = []
    for name in sorted(n for n in os.listdir(folder) if n.endswith((".jpg", ".png"))):
        path = os.path.join(folder, name)
        pairs = [(vistrel_ms(args.build, path), pillow_ms(path)) for _ in range(args.rounds)]
        ours = statistics.median(a for a, _ in pairs)
        theirs = statistics.median(b for _, b in pairs)
        ratio = statistics.median(a / b for a, b in pairs)
        if not ratio <= 1.0:
            missed.append(name)
        rows.append(f"| {name} | {ours:.2f} | {theirs:.2f} | {ratio:.2f} |")
        print(rows[-1], flush=True)
    table = "\n".join(rows) + "\n\n" + ("goal missed: " + ", ".join(missed) if missed else "every file at most Pillow's time") + "\n"
    with open(os.path.join(args.build, "bench", "photos.md"), "w") as f:
        f.write(table)
    print(table)


if __name__ == "__main__":
    main()
