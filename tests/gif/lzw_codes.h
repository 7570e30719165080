// SPDX-License-Identifier: MIT
// GIF image data built byte by byte: LZW codes packed at the widths a
// decoder reads them, a small encoder for whole pictures, and the data
// sub-blocks. Without gtest, so that the fuzz targets' good GIF is built by
// the same code as the tests' pictures.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace giftest {

using Bytes = std::vector<uint8_t>;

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

}  // namespace giftest
