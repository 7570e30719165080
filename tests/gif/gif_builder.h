// SPDX-License-Identifier: MIT
// Builds GIF files byte by byte for the tests: the stream's blocks, and
// (lzw_codes.h) LZW codes packed at the widths a decoder reads them and a
// small encoder for whole pictures.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "lzw_codes.h"
#include "support/test_support.h"

namespace giftest {

struct Rgb {
    uint8_t r, g, b;
};

// Entry i of a made-up colour table: distinct, and never 0 in every component.
inline std::vector<Rgb> Palette(int n) {
    std::vector<Rgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back(Rgb{static_cast<uint8_t>(4 + i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 4)});
    return p;
}

// Rows of an interlaced picture in the order the file carries them: every
// 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
inline std::vector<int> InterlacedOrder(int height) {
    std::vector<int> order;
    for (auto [start, step] : std::initializer_list<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}})
        for (int y = start; y < height; y += step) order.push_back(y);
    return order;
}

struct GifBytes {
    Bytes bytes;

    static constexpr size_t FLAGS = 10;

    // The 13-byte header with flags 0 (no colour table yet).
    GifBytes& header(const char* version = "GIF89a", uint16_t screenWidth = 0, uint16_t screenHeight = 0) {
        for (int i = 0; i < 6; ++i) bytes.push_back(static_cast<uint8_t>(version[i]));
        testsupport::Put16(bytes, screenWidth);
        testsupport::Put16(bytes, screenHeight);
        bytes.push_back(0);
        bytes.push_back(0);
        bytes.push_back(0);
        return *this;
    }
    // The global colour table; sets the header's flags for its size (a
    // power of two from 2 to 256).
    GifBytes& colors(const std::vector<Rgb>& table) {
        int bits = 0;
        while ((2 << bits) < static_cast<int>(table.size())) ++bits;
        bytes[FLAGS] = static_cast<uint8_t>(0x80 | bits);
        for (const Rgb& c : table) {
            bytes.push_back(c.r);
            bytes.push_back(c.g);
            bytes.push_back(c.b);
        }
        return *this;
    }
    GifBytes& colors(int n) { return colors(Palette(n)); }
    GifBytes& flags(uint8_t f) {
        bytes[FLAGS] = f;
        return *this;
    }
    GifBytes& extension(uint8_t label, const std::vector<Bytes>& subBlocks) {
        bytes.push_back(0x21);
        bytes.push_back(label);
        for (const Bytes& b : subBlocks) {
            bytes.push_back(static_cast<uint8_t>(b.size()));
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        bytes.push_back(0);
        return *this;
    }
    GifBytes& image(uint16_t width, uint16_t height, uint8_t flags = 0, uint16_t left = 0, uint16_t top = 0) {
        bytes.push_back(0x2C);
        testsupport::Put16(bytes, left);
        testsupport::Put16(bytes, top);
        testsupport::Put16(bytes, width);
        testsupport::Put16(bytes, height);
        bytes.push_back(flags);
        return *this;
    }
    // A local colour table right behind the descriptor; sets the
    // descriptor's flags for its size (a power of two from 2 to 256) and
    // keeps the interlace bit.
    GifBytes& localColors(const std::vector<Rgb>& table) {
        int bits = 0;
        while ((2 << bits) < static_cast<int>(table.size())) ++bits;
        uint8_t& flags = bytes.back();
        flags = static_cast<uint8_t>((flags & 0x40) | 0x80 | bits);
        for (const Rgb& c : table) {
            bytes.push_back(c.r);
            bytes.push_back(c.g);
            bytes.push_back(c.b);
        }
        return *this;
    }
    // Image data: the code size byte, then the packed codes in sub-blocks.
    GifBytes& data(int minCodeSize, const Bytes& packed) {
        bytes.push_back(static_cast<uint8_t>(minCodeSize));
        Bytes blocks = SubBlocks(packed);
        bytes.insert(bytes.end(), blocks.begin(), blocks.end());
        return *this;
    }
    GifBytes& lzw(int minCodeSize, std::initializer_list<int> codes) {
        return data(minCodeSize, LzwCodes(minCodeSize).codes(codes).bytes());
    }
    // Pixels in stream order, encoded.
    GifBytes& pixels(int minCodeSize, const Bytes& values) {
        return data(minCodeSize, LzwCodes(minCodeSize).codes(LzwEncode(minCodeSize, values)).bytes());
    }
    GifBytes& trailer() {
        bytes.push_back(0x3B);
        return *this;
    }
    GifBytes& raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
};

}  // namespace giftest
