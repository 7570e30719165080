#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the PCX pictures of samples/: 8-bit rings with a 256-colour trailer,
a 16-colour picture in 4 planes of 1 bit, and a 24-bit dusk in 3 planes of
8 bits. Bytes are written by hand; standard library only."""
import math
import os
import struct
import sys

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "samples")


def run_length(line):
    """One plane line, run-length encoded: runs of up to 63, and every byte
    with its two top bits set written as a run of one."""
    out = bytearray()
    i = 0
    while i < len(line):
        n = 1
        while i + n < len(line) and line[i + n] == line[i] and n < 63:
            n += 1
        if n > 1 or line[i] >= 0xC0:
            out.append(0xC0 | n)
        out.append(line[i])
        i += n
    return bytes(out)


def write_pcx(name, width, height, bits, planes, plane_lines, header_colors=(), trailer=None):
    """plane_lines: one bytes object per plane per line, top line first, each
    bytes_per_line long (even, as encoders write them)."""
    bytes_per_line = len(plane_lines[0])
    colors = bytearray(48)
    for k, (r, g, b) in enumerate(header_colors):
        colors[3 * k:3 * k + 3] = bytes((r, g, b))
    head = struct.pack("<BBBBhhhhhh48sBBhhhh54s", 10, 5, 1, bits, 0, 0, width - 1, height - 1, 96, 96,
                       bytes(colors), 0, planes, bytes_per_line, 1, 0, 0, bytes(54))
    body = b"".join(run_length(line) for line in plane_lines)
    tail = b""
    if trailer is not None:
        tail = b"\x0c" + b"".join(bytes(c) for c in trailer)
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(head + body + tail)


def even(n):
    return n + (n & 1)


def rings():
    """Rings of colour round two centres, 8 bits a pixel, 256 colours."""
    w, h = 320, 240
    palette = []
    for i in range(256):
        t = i / 255 * 2 * math.pi
        palette.append(tuple(int(127.5 + 127.5 * math.sin(t + phase)) for phase in (0, 2.1, 4.2)))
    lines = []
    for y in range(h):
        line = bytearray(even(w))
        for x in range(w):
            d1 = math.hypot(x - 110, y - 100)
            d2 = math.hypot(x - 230, y - 150)
            line[x] = int(d1 * 3 + d2 * 2) % 256
        lines.append(bytes(line))
    write_pcx("30-rings.pcx", w, h, 8, 1, lines, trailer=palette)


def tiles():
    """A sixteen-colour mosaic under a sun, 4 planes of 1 bit."""
    w, h = 320, 200
    colors = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
              (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
              (255, 85, 255), (255, 255, 85), (255, 255, 255)]
    plane_bytes = even((w + 7) // 8)
    lines = []
    for y in range(h):
        values = []
        for x in range(w):
            if math.hypot(x - 240, y - 55) < 35:
                v = 14
            elif y < 110:
                v = 1 if (y // 12) % 2 else 9
            else:
                tx, ty = x // 20, (y - 110) // 15
                v = (2, 3, 10, 11, 6, 7)[(tx * 3 + ty * 5) % 6]
                if (x % 20 == 0) or ((y - 110) % 15 == 0):
                    v = 8
            values.append(v)
        for p in range(4):
            line = bytearray(plane_bytes)
            for x, v in enumerate(values):
                if (v >> p) & 1:
                    line[x // 8] |= 0x80 >> (x % 8)
            lines.append(bytes(line))
    write_pcx("31-tiles.pcx", w, h, 1, 4, lines, header_colors=colors)


def dusk():
    """Hills against an evening sky, 24 bits in red, green and blue planes."""
    w, h = 300, 200
    lines = []
    for y in range(h):
        red, green, blue = bytearray(even(w)), bytearray(even(w)), bytearray(even(w))
        for x in range(w):
            t = y / (h - 1)
            r, g, b = 40 + 200 * t, 30 + 120 * t * t, 120 - 60 * t
            hill = 140 + 25 * math.sin(x / 37) + 12 * math.sin(x / 11 + 1)
            if y > hill:
                shade = (y - hill) / (h - hill + 1)
                r, g, b = 20 + 30 * shade, 50 + 60 * (1 - shade), 30
            if math.hypot(x - 80, y - 120) < 18 and y <= hill:
                r, g, b = 255, 220, 120
            red[x], green[x], blue[x] = (max(0, min(255, int(c))) for c in (r, g, b))
        lines += [bytes(red), bytes(green), bytes(blue)]
    write_pcx("32-dusk.pcx", w, h, 8, 3, lines)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    rings()
    tiles()
    dusk()
