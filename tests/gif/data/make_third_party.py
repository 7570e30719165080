#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the GIF files of this folder with two encoders that are not ours,
Pillow (python3-pil) and ImageMagick (convert), each next to a PPM of the
pixels the encoder was given. The tests decode the GIFs and compare them
with the PPMs, the two low bits of each component dropped.

Run from anywhere: python3 tests/gif/data/make_third_party.py
"""
import os
import subprocess

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))


def write_ppm(name, image):
    image.convert("RGB").save(os.path.join(HERE, name + ".ppm"))


def rings(width, height, colors):
    """A palette picture: rings round a point off centre, one colour each."""
    palette = []
    for i in range(colors):
        palette += [(i * 53) % 256, (i * 97 + 40) % 256, (255 - i * 29) % 256]
    image = Image.new("P", (width, height))
    image.putpalette(palette + [0] * (768 - len(palette)))
    cx, cy = width * 0.4, height * 0.6
    image.putdata([int(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 / 2) % colors
                   for y in range(height) for x in range(width)])
    return image


def pillow(name, image, **options):
    write_ppm(name, image)
    image.save(os.path.join(HERE, name + ".gif"), **options)


def magick(name, image, *arguments):
    write_ppm(name, image)
    subprocess.run(["convert", os.path.join(HERE, name + ".ppm"), *arguments,
                    os.path.join(HERE, name + ".gif")], check=True)


pillow("pillow-table256", rings(61, 37, 200), interlace=False, optimize=False)
pillow("pillow-table16", rings(35, 21, 11), interlace=False)
# Pillow gives a two-colour picture a table of 4 entries.
pillow("pillow-table4", rings(45, 19, 2), interlace=False)
# The rows come in the order 0, 8, 16 ..., 4, 12 ..., 2, 6 ..., 1, 3 ...
pillow("pillow-interlaced", rings(23, 29, 60), interlace=True, optimize=False)
magick("magick-table32", rings(50, 30, 90), "+dither")
magick("magick-table8", rings(27, 17, 7), "+dither")
magick("magick-table2", rings(33, 14, 2), "+dither")
