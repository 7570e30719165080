#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the damaged TGA files of this folder, each named after what is
wrong with it. Files found by fuzzing are kept as they were found and are
not written here."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def header(image_type, width, height, depth, descriptor=0, id_length=0, map_type=0, first=0, length=0,
           entry_bits=0):
    return struct.pack("<BBBHHBHHHHBB", id_length, map_type, image_type, first, length, entry_bits, 0, 0,
                       width, height, depth, descriptor)


FOOTER = b"\0" * 8 + b"TRUEVISION-XFILE.\0"

FILES = {
    # Shorter than the 26 bytes every file must have.
    "header-only.tga": header(2, 4, 4, 24),
    # Types, depths and entry sizes that are not decoded.
    "type-7.tga": header(7, 4, 2, 24) + bytes(24) + FOOTER,
    "type-200.tga": header(200, 4, 2, 24) + bytes(24) + FOOTER,
    "pixel-depth-12.tga": header(2, 4, 2, 12) + bytes(12) + FOOTER,
    "entry-size-20.tga": header(1, 2, 2, 8, map_type=1, length=4, entry_bits=20) + bytes(10) + bytes(4) + FOOTER,
    # 3 x 65536 x 65535 bytes of pixels: more than 32 bits can count.
    "too-large-for-32-bits.tga": header(2, 65535, 65535, 24) + FOOTER,
    # Mapped indexes far past a three-entry table.
    "index-past-table.tga": header(1, 4, 1, 16, map_type=1, length=3, entry_bits=24) + bytes(range(9)) +
                            bytes([0xFF, 0xFF, 3, 0, 0, 1, 2, 0]) + FOOTER,
    # Files that end inside the image ID, the colour map, and the pixels.
    "cut-in-image-id.tga": header(2, 4, 4, 24, id_length=255) + b"ID" * 10,
    "cut-in-colour-map.tga": header(1, 4, 4, 8, map_type=1, first=10, length=300, entry_bits=32) + bytes(range(40)),
    "cut-in-pixels.tga": header(10, 64, 64, 24, id_length=8) + b"cut here" + bytes([0x85, 9, 9, 9, 0x01, 1]),
    # Packets that run past the last pixel, one of 128 over a picture of 3.
    "packet-past-last-pixel.tga": header(10, 3, 1, 24) + bytes([0xFF, 1, 2, 3, 0x7F]) + bytes(20),
    # A width and height whose rows are all empty but whose interleave asks for four passes.
    "zero-width-four-way.tga": header(11, 0, 9, 8, descriptor=0x80) + FOOTER,
}


def main():
    for name, data in FILES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
