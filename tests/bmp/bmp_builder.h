// SPDX-License-Identifier: MIT
// Builds BMP and DIB files byte by byte for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

struct BmpBytes {
    Bytes bytes;

    // The 14-byte file header; bfSize is left 0, which no reader looks at.
    BmpBytes& fileHeader(uint32_t offBits) {
        bytes.push_back('B');
        bytes.push_back('M');
        Put32(bytes, 0);
        Put32(bytes, 0);
        Put32(bytes, offBits);
        return *this;
    }
    BmpBytes& info(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0,
                   uint32_t clrUsed = 0, uint32_t sizeImage = 0, uint32_t headerSize = 40) {
        Put32(bytes, headerSize);
        Put32(bytes, static_cast<uint32_t>(width));
        Put32(bytes, static_cast<uint32_t>(height));
        Put16(bytes, 1);
        Put16(bytes, bits);
        Put32(bytes, compression);
        Put32(bytes, sizeImage);
        Put32(bytes, 0);
        Put32(bytes, 0);
        Put32(bytes, clrUsed);
        Put32(bytes, 0);
        return *this;
    }
    // A 108- or 124-byte header: the 40-byte one, the red, green, blue and
    // alpha masks, then zeros (colour space, and for 124 bytes the profile
    // fields) up to its size.
    BmpBytes& longInfo(uint32_t headerSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                       uint32_t clrUsed = 0, std::array<uint32_t, 4> masks = {}) {
        size_t start = bytes.size();
        info(width, height, bits, compression, clrUsed, 0, headerSize);
        for (uint32_t m : masks) Put32(bytes, m);
        bytes.resize(start + headerSize, 0);
        return *this;
    }
    // Three masks (red, green, blue), as they follow a 40-byte header.
    BmpBytes& masks(uint32_t red, uint32_t green, uint32_t blue) {
        Put32(bytes, red);
        Put32(bytes, green);
        Put32(bytes, blue);
        return *this;
    }
    BmpBytes& core(uint16_t width, uint16_t height, uint16_t bits) {
        Put32(bytes, 12);
        Put16(bytes, width);
        Put16(bytes, height);
        Put16(bytes, 1);
        Put16(bytes, bits);
        return *this;
    }
    // Entry i gets blue i*3, green i*3+1, red i*3+2 (plus a zero byte for quads).
    BmpBytes& colors(int n, bool quads = true) {
        for (int i = 0; i < n; ++i) {
            bytes.push_back(static_cast<uint8_t>(i * 3));
            bytes.push_back(static_cast<uint8_t>(i * 3 + 1));
            bytes.push_back(static_cast<uint8_t>(i * 3 + 2));
            if (quads) bytes.push_back(0);
        }
        return *this;
    }
    BmpBytes& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    BmpBytes& fill(size_t n, uint8_t v) {
        bytes.insert(bytes.end(), n, v);
        return *this;
    }
};

}  // namespace testsupport
