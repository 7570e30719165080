#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the byte-built seeds into fuzz/seeds/<target>/: files that reach
paths the fuzzer's mutations seldom build from the other seeds (a GIF whose
LZW table fills and whose codes go on, a sub-block across the GIF reader's
32 KB buffer, BMP headers of the rarer kinds, a top-down BMP over several
read pieces, PCX pictures of one plane of 2 and 4 bits, stored 24-bit PCX).
Each name says what the file holds.

    python3 fuzz/make_seeds.py
"""
import os
import random
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds")


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- GIF ------------------------------------------------------------------


def lzw_codes(pixels, min_size, clear_at=()):
    """GIF LZW codes of pixels, as (code, width) pairs. Once the table is full
    the codes go on without a clear code (a deferred clear); a clear code is
    sent before each pixel index in clear_at."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    out = []

    def reset():
        return {bytes([i]): i for i in range(clear)}, end + 1, min_size + 1

    table, next_code, width = reset()
    out.append((clear, width))
    string = b""
    for i, p in enumerate(pixels):
        if i in clear_at:
            if string:
                out.append((table[string], width))
                if next_code < 4096:
                    next_code += 1  # the decoder's entry for this code
                    if next_code > (1 << width) and width < 12:
                        width += 1
            out.append((clear, width))
            table, next_code, width = reset()
            string = b""
        s = string + bytes([p])
        if s in table:
            string = s
            continue
        out.append((table[string], width))
        if next_code < 4096:
            table[s] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        string = bytes([p])
    if string:
        out.append((table[string], width))
        if next_code < 4096:
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
    out.append((end, width))
    return out


def pack_codes(codes):
    data, buffer, count = bytearray(), 0, 0
    for code, width in codes:
        buffer |= code << count
        count += width
        while count >= 8:
            data.append(buffer & 0xFF)
            buffer >>= 8
            count -= 8
    if count:
        data.append(buffer & 0xFF)
    return bytes(data)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        piece = data[i:i + 255]
        out += bytes([len(piece)]) + piece
    return bytes(out + b"\0")


def gif(width, height, pixels, extensions=b"", clear_at=()):
    palette = bytes(v for i in range(256) for v in (i, 255 - i, (i * 7) & 0xFF))
    head = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + palette
    image = b"," + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08"
    return head + extensions + image + sub_blocks(pack_codes(lzw_codes(pixels, 8, clear_at))) + b";"


def gif_seeds():
    rng = random.Random(16)
    # 128 x 64: the first few thousand random pixels fill the table's 4096
    # entries, the rest go on as codes into the full table, a clear code
    # among them, then more codes into a table that fills again.
    pixels = [rng.randrange(256) for _ in range(128 * 64)]
    put("gif", "table-full-codes-go-on.gif", gif(128, 64, pixels, clear_at=(7000,)))
    # The same codes for a picture of half the rows: the codes into the
    # full table run past its last pixel.
    put("gif", "table-full-codes-past-the-picture.gif", gif(128, 32, pixels))
    # A comment of 124 sub-blocks, so that the image's first data sub-block
    # lies across the end of the reader's first 32 KB.
    comment = b"\x21\xfe" + b"".join(b"\xff" + bytes(255) for _ in range(124)) + b"\0"
    pixels = [rng.randrange(256) for _ in range(64 * 64)]
    put("gif", "sub-block-across-the-read-buffer.gif", gif(64, 64, pixels, extensions=comment))


# ---- BMP ------------------------------------------------------------------


def bmp(info, masks=b"", table=b"", pixels=b""):
    off = 14 + len(info) + len(masks) + len(table)
    return b"BM" + struct.pack("<IHHI", off + len(pixels), 0, 0, off) + info + masks + table + pixels


def info_header(size, width, height, bits, compression=0, image=0, colors=0, masks=()):
    h = struct.pack("<IiiHHIIiiII", size, width, height, 1, bits, compression, image, 2835, 2835, colors, colors)
    h += b"".join(struct.pack("<I", m) for m in masks)
    return h + bytes(size - len(h))


def bmp_seeds():
    rng = random.Random(6)
    # OS/2 2.x numbers its Huffman coding 3: refused, never read as bitfields.
    put("bmp", "os2-64-huffman.bmp", bmp(info_header(64, 8, 2, 1, 3), table=bytes(8), pixels=bytes(8)))
    # Masks inside a 52-byte header: 5-6-5 at 16 bits.
    px = bytes(rng.randrange(256) for _ in range(8 * 4 * 2))
    put("bmp", "v2-header-masks-565.bmp", bmp(info_header(52, 8, 4, 16, 3, masks=(0xF800, 0x07E0, 0x001F)), pixels=px))
    # Masks inside a 108-byte header: 10-10-10 at 32 bits, which the plain
    # 32-bit loop does not stand for.
    px = bytes(rng.randrange(256) for _ in range(8 * 4 * 4))
    put("bmp", "v4-header-masks-10-10-10.bmp",
        bmp(info_header(108, 8, 4, 32, 3, masks=(0x3FF00000, 0x000FFC00, 0x000003FF, 0)), pixels=px))
    # Top-down, 64 x 200 at 24 bits: 38 400 bytes, turned in two read pieces.
    px = bytes(rng.randrange(256) for _ in range(192 * 200))
    put("bmp", "top-down-rgb24-two-read-pieces.bmp", bmp(info_header(40, 64, -200, 24), pixels=px))


# ---- PCX ------------------------------------------------------------------


def pcx(width, height, bits, lines, encoding=1, version=5, colors=b"", planes=1):
    """A PCX of the given lines (each planes x bytesPerLine bytes), run-length
    coded unless encoding is 0."""
    bytes_per_line = len(lines[0]) // planes
    h = struct.pack("<BBBBhhhhhh", 10, version, encoding, bits, 0, 0, width - 1, height - 1, 72, 72)
    h += colors.ljust(48, b"\0") + struct.pack("<BBhh", 0, planes, bytes_per_line, 1)
    h = h.ljust(128, b"\0")
    data = bytearray()
    for line in lines:
        if encoding == 0:
            data += line
            continue
        i = 0
        while i < len(line):
            n = 1
            while i + n < len(line) and n < 63 and line[i + n] == line[i]:
                n += 1
            if n > 1 or line[i] >= 0xC0:
                data.append(0xC0 | n)
            data.append(line[i])
            i += n
    return h + bytes(data)


def pcx_seeds():
    rng = random.Random(25)
    # One plane of 2 bits, four header colours; runs and literals mixed.
    lines = [bytes(rng.choice((0x00, 0x1B, 0xFF, rng.randrange(256))) for _ in range(16)) for _ in range(9)]
    put("pcx", "one-plane-two-bits-run-length.pcx",
        pcx(61, 9, 2, lines, colors=bytes((0, 0, 0, 85, 255, 255, 255, 85, 255, 255, 255, 255))))
    # CGA pictures: a background number and palette bits where the colours go
    # (version 3: the built-in colours), and a header of no colours at all.
    lines = [bytes(rng.choice((0x1B, 0xE4, 0x55, rng.randrange(256))) for _ in range(10)) for _ in range(6)]
    put("pcx", "one-plane-two-bits-cga-version-3.pcx", pcx(40, 6, 2, lines, version=3, colors=bytes((0x10, 0, 0, 0x40))))
    put("pcx", "one-plane-two-bits-all-black-header.pcx", pcx(40, 6, 2, lines))
    # One plane of 4 bits, lines stored as they are (bytes of 0xC0 and up are pixels).
    lines = [bytes(rng.randrange(256) for _ in range(18)) for _ in range(7)]
    put("pcx", "one-plane-four-bits-stored.pcx",
        pcx(35, 7, 4, lines, encoding=0, colors=bytes(rng.randrange(256) for _ in range(48))))
    # One plane of 2 bits stored, an odd width whose last byte holds one pixel.
    lines = [bytes(rng.randrange(256) for _ in range(8)) for _ in range(5)]
    put("pcx", "one-plane-two-bits-stored.pcx", pcx(29, 5, 2, lines, encoding=0))
    # Three planes of 8 bits stored: lines of red, green and blue, each filled to an even length.
    lines = [bytes(rng.randrange(256) for _ in range(3 * 12)) for _ in range(6)]
    put("pcx", "three-planes-stored.pcx", pcx(11, 6, 8, lines, encoding=0, planes=3))


if __name__ == "__main__":
    gif_seeds()
    bmp_seeds()
    pcx_seeds()
