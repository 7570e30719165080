#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the TGA files of this folder with two encoders that are not ours,
Pillow and ImageMagick, and the pictures they hold as binary PPM files (top
row first), for the loader's tests to compare against.

Run with Debian's python3 (python3-pil) and ImageMagick's convert on the path:
    /usr/bin/python3 tests/tga/data/make_reference.py
"""
import os
import subprocess

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 37, 11  # an odd width: the DIB carries three black columns

# Twelve colours in bands and blocks, so that run-length encoders find runs
# that cross row ends as well as short raw stretches.
COLOURS = [(0, 0, 0), (255, 255, 255), (200, 30, 40), (30, 180, 60), (40, 60, 220), (250, 210, 0),
           (0, 200, 210), (190, 0, 190), (128, 128, 128), (90, 50, 10), (255, 140, 160), (10, 90, 90)]


def index_at(x, y):
    if y < 3:
        return 2 + (x // 9) % 4
    if y < 6:
        return (x * 7 + y * 3) % len(COLOURS)
    return 8 if x > 30 else 6 + (x + y) // 12


def make_pictures():
    p = Image.new("P", (W, H))
    p.putpalette([c for rgb in COLOURS for c in rgb])
    p.putdata([index_at(x, y) for y in range(H) for x in range(W)])
    rgb = p.convert("RGB")
    grey = Image.new("L", (W, H))
    grey.putdata([(x * 255 // (W - 1) + 40 * (y % 3)) % 256 for y in range(H) for x in range(W)])
    rgba = rgb.copy()
    rgba.putalpha(Image.new("L", (W, H), 0x80))
    return p, rgb, grey, rgba


def write_ppm(image, name):
    rgb = image.convert("RGB")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % rgb.size + rgb.tobytes())


def main():
    p, rgb, grey, rgba = make_pictures()
    write_ppm(rgb, "colours.ppm")
    write_ppm(grey, "grey.ppm")

    for image, kind in ((p, "mapped"), (rgb, "rgb"), (grey, "grey"), (rgba, "rgba")):
        for origin, orientation in (("bl", -1), ("tl", 1)):
            for rle in (False, True):
                name = "pil-%s-%s%s.tga" % (kind, origin, "-rle" if rle else "")
                image.save(os.path.join(HERE, name), rle=rle, orientation=orientation)

    source = os.path.join(HERE, "colours.ppm")
    grey_source = os.path.join(HERE, "grey.ppm")
    for kind, src, options in (("rgb", source, ["-type", "TrueColor"]),
                               ("mapped", source, ["-type", "Palette"]),
                               ("grey", grey_source, ["-type", "Grayscale"])):
        # Only top-left: this ImageMagick stores the top row first in files
        # it marks bottom-left, which Pillow and stb_image read upside down
        # as much as we do. Pillow's files cover that origin.
        for origin, orient in (("tl", ["-orient", "TopLeft"]),):
            for rle in (False, True):
                name = "im-%s-%s%s.tga" % (kind, origin, "-rle" if rle else "")
                compress = ["-compress", "RLE" if rle else "None"]
                subprocess.run(["convert", src] + options + orient + compress +
                               [os.path.join(HERE, name)], check=True)


if __name__ == "__main__":
    main()
