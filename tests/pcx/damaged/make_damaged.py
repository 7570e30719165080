#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the damaged PCX files of this folder, each named after what is wrong
with it. The tests load every one of them and expect the result listed in
test_pcx_damaged.cpp. Standard library only."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def header(version=5, bits=8, window=(0, 0, 7, 3), planes=1, bytes_per_line=8):
    b = bytearray(128)
    b[0], b[1], b[2], b[3] = 10, version, 1, bits
    struct.pack_into('<4h', b, 4, *window)
    b[65] = planes
    struct.pack_into('<h', b, 66, bytes_per_line)
    return bytes(b)


def literal(values):
    out = bytearray()
    for v in values:
        if v >= 0xC0:
            out.append(0xC1)
        out.append(v)
    return bytes(out)


FILES = {
    # The last run asks for 63 bytes where 2 are left.
    'run-past-end-of-picture.pcx': header() + literal(range(30)) + b'\xff\x07',
    # A count byte and no value behind it.
    'count-byte-at-end-of-file.pcx': header() + literal(range(10)) + b'\xc5',
    'data-end-mid-line.pcx': header() + literal(range(13)),
    'header-cut-short.pcx': header()[:100],
    'no-data.pcx': header(),
    'planar-bytes-per-line-zero.pcx': header(bits=1, planes=4, bytes_per_line=0) + b'\xff\x55' * 8,
    'planar-bytes-per-line-negative.pcx': header(bits=1, planes=3, bytes_per_line=-3) + b'\xff\x55' * 8,
    'planar-bytes-per-line-huge.pcx': header(bits=1, planes=4, bytes_per_line=32767) + b'\xff\x55' * 600,
    'packed-bytes-per-line-short.pcx': header(bytes_per_line=3) + literal(range(32)),
    'window-inverted.pcx': header(window=(5, 0, 4, 3)),
    'window-wider-than-16-bits.pcx': header(window=(-32768, 0, 32767, 0)),
    'window-huge.pcx': header(window=(0, 0, 32766, 32766), bytes_per_line=32767) + b'\xff\x01' * 64,
    'planes-zero.pcx': header(planes=0),
    'three-bits-per-pixel.pcx': header(bits=3) + literal(range(16)),
    # One plane of 2 or 4 bits whose bytesPerLine does not hold the pixels.
    'two-bits-bytes-per-line-short.pcx': header(bits=2, bytes_per_line=1) + literal(range(16)),
    'four-bits-bytes-per-line-negative.pcx': header(bits=4, bytes_per_line=-4) + literal(range(16)),
    'two-planes.pcx': header(bits=1, planes=2) + literal(range(16)),
    'four-planes-of-eight-bits.pcx': header(planes=4) + literal(range(16)),
    # Byte 769 from the end is 11, not 12: no trailer, and the bytes are data.
    'trailer-marker-wrong.pcx': header() + literal(range(32)) + b'\x0b' + bytes(768),
    'manufacturer-not-10.pcx': b'\x0b' + header()[1:] + literal(range(32)),
}

if __name__ == '__main__':
    for name, data in FILES.items():
        with open(os.path.join(HERE, name), 'wb') as f:
            f.write(data)
