// SPDX-License-Identifier: MIT
// Pictures larger than the decoder's read block, of every pixel kind, raw
// and run-length, checked against a plain model that decodes one pixel at a
// time: values and packets across the ends of blocks and rows, short
// packets next to long ones, and the same files cut at lengths around the
// block ends and inside the rows.
#include <random>
#include <string>
#include <vector>

#include "tga/tga_builder.h"

namespace {

using tgatest::TgaBytes;
using tgatest::TgaTest;
using testsupport::Bytes;

constexpr size_t BLOCK = 32768;  // what the decoder reads at a time
// Raw 24-bit rows bottom up that need no padding are read straight into the
// DIB, whole rows of up to this many bytes at a time.
constexpr size_t RAW_BLOCK = 512 * 1024;
constexpr int WIDTH = 301;       // odd, and padded to 304 in the DIB
constexpr int HEIGHT = 300;

size_t ValueBytes(int bits) { return bits == 8 ? 1 : bits <= 16 ? 2 : bits == 24 ? 3 : 4; }

// The DIB bits the rules give for a file (no interleave), one pixel at a
// time; what the file does not hold is black.
Bytes ModelBits(const Bytes& file) {
    auto at = [&](size_t i) { return i < file.size() ? file[i] : uint8_t{0}; };
    const int type = file[2], depth = file[16];
    const size_t first = file[3] | (file[4] << 8), length = file[5] | (file[6] << 8);
    const int width = file[12] | (file[13] << 8), height = file[14] | (file[15] << 8);
    const bool top = (file[17] & 0x20) != 0, mapped = file[1] != 0 && (type == 1 || type == 9);
    const size_t entryBytes = ValueBytes(file[7]), pixelBytes = ValueBytes(depth);
    size_t pos = 18 + file[0];
    std::vector<uint32_t> table;  // 0xRRGGBB
    if (file[1] != 0) {
        table.assign(first + length + 1, 0);
        for (size_t k = 0; k < length; ++k, pos += entryBytes) {
            if (pos + entryBytes > file.size()) continue;
            const uint32_t v = at(pos) | (at(pos + 1) << 8);
            table[first + k] = entryBytes == 1   ? v % 256 * 0x010101
                               : entryBytes == 2 ? (((v >> 10) & 31) << 19) | (((v >> 5) & 31) << 11) | ((v & 31) << 3)
                                                 : tgatest::Rgb(at(pos + 2), at(pos + 1), at(pos));
        }
    }
    const int padded = (width + 3) & ~3;
    Bytes bits(static_cast<size_t>(3) * padded * height, 0);
    int packetLeft = 0;
    bool run = false;
    uint32_t color = 0;
    bool ended = false;
    for (int y = 0; y < height; ++y) {
        uint8_t* out = bits.data() + static_cast<size_t>(3) * padded * (top ? height - 1 - y : y);
        for (int x = 0; x < width; ++x, out += 3) {
            bool read = true;
            if (type >= 9) {
                if (packetLeft == 0) {
                    const int header = pos < file.size() ? file[pos] : 0;
                    ++pos;
                    run = (header & 0x80) != 0;
                    packetLeft = header & 0x7F;
                } else {
                    --packetLeft;
                    read = !run;
                }
            }
            if (read) {
                ended = ended || pos + pixelBytes > file.size();
                const uint32_t v = at(pos) | (at(pos + 1) << 8);
                const uint32_t index = depth == 8 ? v % 256 : depth <= 16 ? v : 0;
                if (ended)
                    color = 0;
                else if (mapped)
                    color = index < table.size() ? table[index] : 0;
                else if (depth == 8)
                    color = index * 0x010101;
                else if (depth <= 16)
                    color = (((v >> 10) & 31) << 19) | (((v >> 5) & 31) << 11) | ((v & 31) << 3);
                else
                    color = tgatest::Rgb(at(pos + 2), at(pos + 1), at(pos));
                pos += pixelBytes;
            }
            out[0] = static_cast<uint8_t>(color);
            out[1] = static_cast<uint8_t>(color >> 8);
            out[2] = static_cast<uint8_t>(color >> 16);
        }
    }
    return bits;
}

struct KindCase {
    const char* name;
    uint8_t type;
    uint8_t depth;
    uint8_t entryBits;  // 0: no colour map
    uint8_t descriptor;
    int width = WIDTH;
    int height = HEIGHT;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// Pixel data of the kind, in packets of lengths from 1 to 128 when it is
// run-length: mostly short ones, as in a photograph, with long ones between.
TgaBytes MakePicture(const KindCase& c) {
    std::mt19937 random(c.type * 131 + c.depth);
    auto byte = [&] { return static_cast<uint8_t>(random()); };
    const size_t n = ValueBytes(c.depth);
    auto value = [&] {
        Bytes v(n);
        for (uint8_t& b : v) b = byte();
        // Mapped indices mostly inside the table, some past it.
        if (c.entryBits && n == 2) v[1] = byte() % 8 == 0 ? 0xFF : 0;
        return v;
    };
    TgaBytes picture = TgaBytes()
                           .type(c.type)
                           .size(static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height))
                           .depth(c.depth)
                           .descriptor(c.descriptor);
    if (c.entryBits) {
        Bytes entries(200 * ValueBytes(c.entryBits));
        for (uint8_t& b : entries) b = byte();
        picture.map(3, 200, c.entryBits, entries);
    }
    Bytes data;
    const int pixels = c.width * c.height;
    if (c.type < 9) {
        for (int i = 0; i < pixels; ++i) {
            const Bytes v = value();
            data.insert(data.end(), v.begin(), v.end());
        }
    } else {
        static const int LENGTHS[] = {1, 2, 3, 1, 2, 4, 5, 2, 8, 9, 1, 13, 40, 2, 128, 3, 7, 1, 64, 2};
        for (int covered = 0, k = 0; covered < pixels; ++k) {
            const int count = LENGTHS[(k + random() % 3) % std::size(LENGTHS)];
            const bool isRun = random() % 5 < 3;
            data.push_back(static_cast<uint8_t>((isRun ? 0x80 : 0) | (count - 1)));
            for (int i = 0; i < (isRun ? 1 : count); ++i) {
                const Bytes v = value();
                data.insert(data.end(), v.begin(), v.end());
            }
            covered += count;
        }
    }
    return picture.data(data);
}

class TgaBlocks : public TgaTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(TgaBlocks, MatchThePixelByPixelModelWholeAndCut) {
    const Bytes whole = MakePicture(GetParam()).bytes();
    const size_t dataStart = 18 + (GetParam().entryBits ? 200 * ValueBytes(GetParam().entryBits) : 0);
    std::vector<size_t> lengths = {whole.size(), dataStart + 10, whole.size() / 3, whole.size() / 2 + 1,
                                   whole.size() - 1};
    const size_t rowBytes = 3 * static_cast<size_t>(GetParam().width);
    for (size_t end : {dataStart + BLOCK, dataStart + 2 * BLOCK, dataStart + RAW_BLOCK / rowBytes * rowBytes})
        for (size_t d : {0, 1, 2, 3, 5}) lengths.push_back(end - 2 + d);
    ASSERT_GT(whole.size(), dataStart + BLOCK + 3) << "the picture spans blocks";
    for (size_t length : lengths) {
        if (length > whole.size()) continue;
        const Bytes file(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        ASSERT_EQ(Load(file), 1) << "cut at " << length;
        const Bytes bits = Bits();
        ASSERT_EQ(Bytes(bits.begin() + 40, bits.end()), ModelBits(file)) << "cut at " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TgaBlocks,
    ::testing::Values(KindCase{"Grey8", 3, 8, 0, 0x00}, KindCase{"Grey8Runs", 11, 8, 0, 0x20},
                      KindCase{"Mapped8", 1, 8, 24, 0x00}, KindCase{"Mapped8Runs", 9, 8, 16, 0x20},
                      KindCase{"Mapped16", 1, 16, 32, 0x00}, KindCase{"Mapped16Runs", 9, 15, 24, 0x00},
                      KindCase{"MappedWide24Runs", 9, 24, 24, 0x00}, KindCase{"MappedWide32", 1, 32, 8, 0x20},
                      KindCase{"Rgb16", 2, 16, 0, 0x20}, KindCase{"Rgb15Runs", 10, 15, 0, 0x00},
                      KindCase{"Bgr24", 2, 24, 0, 0x00}, KindCase{"Bgr24Runs", 10, 24, 0, 0x20},
                      KindCase{"Bgr24InBlocksOfRows", 2, 24, 0, 0x00, 640, 300},
                      KindCase{"Bgr24UnpaddedTopDown", 2, 24, 0, 0x20, 640, 300},
                      KindCase{"Bgra32", 2, 32, 0, 0x20}, KindCase{"Bgra32Runs", 10, 32, 0, 0x00}),
    [](const auto& info) { return info.param.name; });

}  // namespace
