#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the damaged GIF files of this folder, each named after its fault.
The tests load every file here and expect a definite result, no crash and
nothing leaked; files found by fuzzing are kept here as they were found.

Run from anywhere: python3 tests/gif/damaged/make_damaged.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CLEAR, END = "clear", "end"


def pack(min_code_size, codes):
    """Codes least significant bit first, at the widths a decoder reads them."""
    clear = 1 << min_code_size
    width, next_entry, after_clear = min_code_size + 1, clear + 2, False
    acc, bits, out = 0, 0, bytearray()
    for code in codes:
        code = {CLEAR: clear, END: clear + 1}.get(code, code)
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
        if code == clear:
            width, next_entry, after_clear = min_code_size + 1, clear + 2, True
        elif code != clear + 1:
            if after_clear:
                after_clear = False
            else:
                next_entry = min(next_entry + 1, 4096)
                if next_entry >= (1 << width) and width < 12:
                    width += 1
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)


def sub_blocks(data, terminate=True):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + (b"\0" if terminate else b""))


def header(colors=4):
    bits = colors.bit_length() - 2
    table = bytes(c for i in range(colors) for c in ((40 + i * 50) % 256, (200 - i * 40) % 256, (30 + i * 20) % 256))
    return b"GIF89a" + struct.pack("<HHBBB", 8, 8, 0x80 | bits, 0, 0) + table


def image(width, height, flags=0):
    return b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, flags)


def lzw(min_code_size, codes, terminate=True):
    return bytes([min_code_size]) + sub_blocks(pack(min_code_size, codes), terminate)


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# Entry 11 gets itself as its prefix; the code after it walks that loop.
write("prefix-loop.gif", header(8) + image(4, 4) + lzw(3, [CLEAR, 1, 11, 2, 11, 3, END]) + b";")
# Codes far beyond the table's next entry, again and again.
write("code-beyond-next-entry.gif",
      header(4) + image(8, 8) + lzw(2, [CLEAR, 1, 2, 3, 15, 15, 15, 15, 15, 31, 31, 3, END]) + b";")
write("code-size-twelve.gif", header(4) + image(2, 2) + lzw(12, [CLEAR, 1, END]) + b";")
write("code-size-one.gif", header(4) + image(2, 2) + bytes([1]) + sub_blocks(pack(2, [CLEAR, 1, END])) + b";")
# A sub-block of length 0 in the middle of the codes does not end them.
write("empty-sub-block-inside-the-codes.gif",
      header(4) + image(3, 2) + bytes([2]) + sub_blocks(pack(2, [CLEAR, 1, 2, 3]), False) + b"\0"
      + sub_blocks(pack(2, [1, 2, 3, END])) + b";")
write("codes-without-an-end.gif", header(4) + image(3, 3) + lzw(2, [CLEAR, 1, 2, 3, 1], False))
write("extension-cut-inside-a-sub-block.gif", header(4) + b"\x21\xfe\x40" + b"comment")
write("stray-zero-between-blocks.gif", header(4) + b"\0" + image(1, 1) + lzw(2, [CLEAR, 1, END]) + b";")
write("width-zero.gif", header(4) + image(0, 5) + lzw(2, [CLEAR, 1, END]) + b";")
write("width-beyond-the-row-buffer.gif", header(4) + image(32737, 1) + lzw(2, [CLEAR, 1, END]) + b";")
write("height-32768.gif", header(4) + image(1, 32768) + lzw(2, [CLEAR, 1, END]) + b";")
write("descriptor-cut-short.gif", header(4) + image(3, 3)[:6])
write("no-global-colour-table.gif", b"GIF89a" + struct.pack("<HHBBB", 1, 1, 0, 0, 0) + image(1, 1)
      + lzw(2, [CLEAR, 1, END]) + b";")
# Behind codes without an end, zero bytes: sub-blocks of length 0 that give
# the first byte of the last sub-block again and again, here the clear code.
write("clear-codes-to-the-end.gif", header(128) + image(4, 4) + lzw(7, [CLEAR, 1, 2, 3], True) + bytes(20000))
# The same with pixel codes: rows after the picture's last.
write("rows-past-the-last-through-empty-sub-blocks.gif",
      header(4) + image(2, 2) + lzw(2, [CLEAR, 1, 2, 3, 1], True) + bytes(20000))
# Seven rows of eleven: the first two passes and part of the third.
write("interlaced-cut-in-the-third-pass.gif",
      header(16) + image(3, 11, 0x40) + lzw(4, [CLEAR] + [1 + i % 15 for i in range(21)], False))
# Five entries and one byte of a local table of 16, and no global table.
write("local-table-cut-short-without-a-global-table.gif",
      b"GIF89a" + struct.pack("<HHBBB", 2, 2, 0, 0, 0) + image(2, 2, 0x83) + bytes(range(16)))
