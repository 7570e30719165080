// SPDX-License-Identifier: MIT
// Builds PCX files byte by byte for the tests:
//   PcxBytes().kind(8, 1).window(3, 2).data({1, 2, 3, 0, 4, 5, 6, 0}).trailer()
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

struct PcxBytes {
    uint8_t manufacturerByte = 10;
    uint8_t versionByte = 5;
    uint8_t encodingByte = 1;
    uint8_t bits = 8;
    uint8_t planeCount = 1;
    int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int16_t lineBytes = 0;
    bool lineBytesSet = false;
    std::array<uint8_t, 48> colors{};
    Bytes body;
    Bytes tail;

    PcxBytes& manufacturer(uint8_t m) { manufacturerByte = m; return *this; }
    PcxBytes& version(uint8_t v) { versionByte = v; return *this; }
    PcxBytes& encoding(uint8_t e) { encodingByte = e; return *this; }
    PcxBytes& kind(uint8_t bitsPerPixel, uint8_t planes) {
        bits = bitsPerPixel;
        planeCount = planes;
        return *this;
    }
    // A window of w x h pixels from (0, 0).
    PcxBytes& window(int w, int h) {
        return rawWindow(0, 0, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1));
    }
    PcxBytes& rawWindow(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
        xMin = x0; yMin = y0; xMax = x1; yMax = y1;
        return *this;
    }
    // Left unset, bytesPerLine is the plane line an encoder writes: the
    // pixels' bytes rounded up to an even count.
    PcxBytes& bytesPerLine(int16_t n) {
        lineBytes = n;
        lineBytesSet = true;
        return *this;
    }
    PcxBytes& color(int k, uint8_t r, uint8_t g, uint8_t b) {
        colors[3 * k] = r; colors[3 * k + 1] = g; colors[3 * k + 2] = b;
        return *this;
    }
    // Header colour k = (k, 16 + k, 32 + k): none black but entry 0.
    PcxBytes& rampColors() {
        for (int k = 0; k < 16; ++k) color(k, uint8_t(k), uint8_t(16 + k), uint8_t(32 + k));
        return *this;
    }
    // Bytes of run-length data as they stand.
    PcxBytes& data(const Bytes& b) {
        body.insert(body.end(), b.begin(), b.end());
        return *this;
    }
    // Plain bytes, run-length encoded as an encoder does: runs of up to 63,
    // and every byte that looks like a count written as a run of one.
    PcxBytes& encoded(const Bytes& plain) {
        for (size_t i = 0; i < plain.size();) {
            size_t n = 1;
            while (i + n < plain.size() && plain[i + n] == plain[i] && n < 63) ++n;
            if (n > 1 || plain[i] >= 0xC0) body.push_back(static_cast<uint8_t>(0xC0 | n));
            body.push_back(plain[i]);
            i += n;
        }
        return *this;
    }
    // The 769-byte trailer: 12, then colour k = (k, 255 - k, k / 2).
    PcxBytes& trailer(uint8_t marker = 12) {
        tail.push_back(marker);
        for (int k = 0; k < 256; ++k) {
            tail.push_back(static_cast<uint8_t>(k));
            tail.push_back(static_cast<uint8_t>(255 - k));
            tail.push_back(static_cast<uint8_t>(k / 2));
        }
        return *this;
    }

    Bytes bytes() const {
        Bytes b(128, 0);
        b[0] = manufacturerByte;
        b[1] = versionByte;
        b[2] = encodingByte;
        b[3] = bits;
        auto put16 = [&b](size_t at, int16_t v) {
            b[at] = static_cast<uint8_t>(v & 0xFF);
            b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        };
        put16(4, xMin); put16(6, yMin); put16(8, xMax); put16(10, yMax);
        put16(12, 72); put16(14, 72);
        std::copy(colors.begin(), colors.end(), b.begin() + 16);
        b[65] = planeCount;
        int16_t bpl = lineBytes;
        if (!lineBytesSet) {
            int width = xMax - xMin + 1;
            int pixelBytes = (width * bits + 7) / 8;
            bpl = static_cast<int16_t>(pixelBytes + (pixelBytes & 1));
        }
        put16(66, bpl);
        put16(68, 1);
        b.insert(b.end(), body.begin(), body.end());
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }
};

}  // namespace testsupport
