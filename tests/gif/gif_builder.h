// SPDX-License-Identifier: MIT
// Builds GIF files byte by byte for the tests: the stream's blocks, LZW
// codes packed at the widths a decoder reads them, and a small encoder for
// whole pictures.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace giftest {

using testsupport::Bytes;

struct Rgb {
    uint8_t r, g, b;
};

constexpr int CLEAR = -1;  // stands for the clear code of the code size in use
constexpr int END = -2;    // and for its end code

// Codes packed least significant bit first. The width follows the decoder's
// table: it starts at size + 1 bits, a clear code sets it back, and every
// code but the first of the data and the first after a clear adds an
// entry; the code after the one that adds entry 2^w - 1 is w + 1 bits
// wide, up to 12.
class LzwCodes {
public:
    explicit LzwCodes(int minCodeSize)
        : minCodeSize_(minCodeSize), width_(minCodeSize + 1), next_((1 << minCodeSize) + 2) {}

    LzwCodes& code(int c) {
        int clear = 1 << minCodeSize_;
        if (c == CLEAR) c = clear;
        if (c == END) c = clear + 1;
        Put(c, width_);
        if (c == clear) {
            width_ = minCodeSize_ + 1;
            next_ = clear + 2;
            afterClear_ = true;
        } else if (c != clear + 1) {
            if (afterClear_) {
                afterClear_ = false;
            } else {
                if (next_ < 4096) ++next_;
                if (next_ >= (1 << width_) && width_ < 12) ++width_;
            }
        }
        return *this;
    }
    LzwCodes& codes(std::initializer_list<int> list) {
        for (int c : list) code(c);
        return *this;
    }
    LzwCodes& codes(const std::vector<int>& list) {
        for (int c : list) code(c);
        return *this;
    }
    int width() const { return width_; }
    // The packed bytes, the last one filled up with zero bits.
    Bytes bytes() const {
        Bytes out = bytes_;
        if (bits_ > 0) out.push_back(static_cast<uint8_t>(acc_));
        return out;
    }

private:
    void Put(int value, int width) {
        acc_ |= static_cast<uint32_t>(value) << bits_;
        bits_ += width;
        while (bits_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            bits_ -= 8;
        }
    }
    int minCodeSize_;
    int width_;
    int next_;
    bool afterClear_ = true;
    Bytes bytes_;
    uint32_t acc_ = 0;
    int bits_ = 0;
};

// A plain GIF LZW encoder: a clear code first, and again whenever the
// table is full; the end code last.
inline std::vector<int> LzwEncode(int minCodeSize, const Bytes& pixels) {
    int clear = 1 << minCodeSize;
    std::vector<int> out{CLEAR};
    std::map<std::pair<int, int>, int> table;
    int next = clear + 2;
    int w = -1;
    for (uint8_t p : pixels) {
        if (w < 0) {
            w = p;
            continue;
        }
        auto it = table.find({w, p});
        if (it != table.end()) {
            w = it->second;
            continue;
        }
        out.push_back(w);
        if (next < 4096) {
            table[{w, p}] = next++;
        } else {
            out.push_back(CLEAR);
            table.clear();
            next = clear + 2;
        }
        w = p;
    }
    if (w >= 0) out.push_back(w);
    out.push_back(END);
    return out;
}

// Data sub-blocks of at most 255 bytes and the terminating block of length 0.
inline Bytes SubBlocks(const Bytes& data, size_t size = 255) {
    Bytes out;
    for (size_t i = 0; i < data.size(); i += size) {
        size_t n = std::min(size, data.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(i), data.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
    return out;
}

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
