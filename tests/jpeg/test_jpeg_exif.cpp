// SPDX-License-Identifier: MIT
// The EXIF reader alone: the orientation from well-formed blocks of both
// byte orders, and the normal orientation from every kind of broken one.
#include <gtest/gtest.h>

#include <vector>

#include "jpeg/jpeg_internal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// "Exif\0\0", a TIFF header of the byte order, IFD0 at offset 8 with the
// given entries (tag, type, count, value), then no next IFD.
struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
};
Bytes Exif(bool big, const std::vector<Entry>& entries, uint32_t ifd = 8) {
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    auto put16 = [&](uint32_t v) {
        b.push_back(static_cast<uint8_t>(big ? v >> 8 : v));
        b.push_back(static_cast<uint8_t>(big ? v : v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(big ? v >> 16 : v & 0xFFFF);
        put16(big ? v & 0xFFFF : v >> 16);
    };
    b.push_back(big ? 'M' : 'I');
    b.push_back(big ? 'M' : 'I');
    put16(42);
    put32(ifd);
    put16(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
        put16(e.tag);
        put16(e.type);
        put32(e.count);
        // A SHORT sits in the first two bytes of the value field.
        if (e.type == 3) {
            put16(e.value);
            put16(0);
        } else {
            put32(e.value);
        }
    }
    put32(0);
    return b;
}

JpegOrientation Read(const Bytes& b) { return JpegExifOrientation(b.data(), b.size()); }

// A SHORT as the standard has it, or a LONG as some writers store it (the
// whole value field, so a LONG read as a SHORT would give 0 in big-endian).
TEST(JpegExif, TheOrientationEntryOfEitherByteOrderAndType) {
    for (bool big : {false, true})
        for (uint16_t type : {uint16_t{3}, uint16_t{4}})
            for (uint32_t o = 1; o <= 8; ++o)
                EXPECT_EQ(Read(Exif(big, {{0x010F, 2, 4, 0}, {0x0112, type, 1, o}})), o) << big << " type " << type;
}

struct BrokenCase {
    const char* what;
    Bytes block;
};

TEST(JpegExif, BrokenBlocksAreTheNormalOrientation) {
    Bytes cutInEntry = Exif(false, {{0x0112, 3, 1, 6}});
    cutInEntry.resize(cutInEntry.size() - 8);
    Bytes badMagic = Exif(false, {{0x0112, 3, 1, 6}});
    badMagic[8] = 43;
    Bytes notExif = Exif(false, {{0x0112, 3, 1, 6}});
    notExif[0] = 'X';
    Bytes badOrder = Exif(false, {{0x0112, 3, 1, 6}});
    badOrder[6] = 'I';
    badOrder[7] = 'M';
    const BrokenCase cases[] = {
        {"empty", {}},
        {"signature only", {'E', 'x', 'i', 'f', 0, 0}},
        {"no Exif signature", notExif},
        {"mixed byte order", badOrder},
        {"not 42", badMagic},
        {"IFD past the end", Exif(false, {{0x0112, 3, 1, 6}}, 0xFFFFFFF0u)},
        {"entry cut short", cutInEntry},
        {"value 0", Exif(false, {{0x0112, 3, 1, 0}})},
        {"value 9", Exif(true, {{0x0112, 3, 1, 9}})},
        {"a RATIONAL", Exif(false, {{0x0112, 5, 1, 6}})},
        {"a LONG of 65542 (6 in its low half)", Exif(false, {{0x0112, 4, 1, 0x10006}})},
        {"two values", Exif(false, {{0x0112, 3, 2, 6}})},
        {"no orientation entry", Exif(false, {{0x0110, 2, 4, 0}})},
    };
    for (const BrokenCase& c : cases) EXPECT_EQ(Read(c.block), JPEG_ORIENT_NORMAL) << c.what;
}

}  // namespace
