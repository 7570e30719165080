// SPDX-License-Identifier: MIT
// Headers that claim pictures larger than the machine can hold: each load is
// refused before gigabytes are asked for or touched, with the result the
// loader gives for a picture it cannot hold, and the show can go on.
#include "dib/dib.h"
#include "robustness/fixtures.h"
#include "shell/shell.h"
#include "shell/show_state.h"

namespace robustness {
namespace {

using testsupport::Put16;
using testsupport::Put32;

constexpr uint64_t MEMORY_MARGIN = 64ull << 20;

Bytes BmpHeader(uint32_t width, uint32_t height, int bitCount, uint32_t compression) {
    int colors = bitCount <= 8 ? 1 << bitCount : 0;
    Bytes b = {'B', 'M'};
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 14 + 40 + 4 * colors);
    Put32(b, 40);
    Put32(b, width);
    Put32(b, height);
    Put16(b, 1);
    Put16(b, static_cast<uint32_t>(bitCount));
    Put32(b, compression);
    Put32(b, compression ? 64 : 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 0);
    b.resize(b.size() + 4 * colors + 64, 0x11);
    return b;
}

Bytes TgaHeader(int imageType, int width, int height, int depth) {
    Bytes b = TgaFile(1, 1, imageType);
    b[12] = static_cast<uint8_t>(width);
    b[13] = static_cast<uint8_t>(width >> 8);
    b[14] = static_cast<uint8_t>(height);
    b[15] = static_cast<uint8_t>(height >> 8);
    b[16] = static_cast<uint8_t>(depth);
    b.resize(b.size() + 300, 0x22);
    return b;
}

// The image descriptor of a small GIF given another size. It follows the
// screen descriptor, the colour table and one 8-byte extension.
Bytes GifImage(int colors, int width, int height) {
    Bytes b = GifFile(2, 2, colors);
    size_t tableEntries = 2;
    while (tableEntries < static_cast<size_t>(colors)) tableEntries *= 2;
    size_t descriptor = 13 + 3 * tableEntries + 8;
    b[descriptor + 5] = static_cast<uint8_t>(width);
    b[descriptor + 6] = static_cast<uint8_t>(width >> 8);
    b[descriptor + 7] = static_cast<uint8_t>(height);
    b[descriptor + 8] = static_cast<uint8_t>(height >> 8);
    return b;
}

Bytes PcxWindow(bool planar, int xMin, int yMin, int xMax, int yMax) {
    Bytes b = planar ? PcxPlanarFile(8, 2) : PcxFile(8, 2);
    auto put = [&](size_t at, int v) {
        b[at] = static_cast<uint8_t>(v);
        b[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put(4, xMin);
    put(6, yMin);
    put(8, xMax);
    put(10, yMax);
    return b;
}

struct HugeCase {
    const char* name;
    const char* extension;
    Bytes bytes;
    int16_t result;  // what the loader gives for a picture it cannot hold
};

std::vector<HugeCase> HugeCases() {
    return {
        {"tga_65535_square", ".tga", TgaHeader(2, 65535, 65535, 24), 0},
        {"tga_65535_square_rle", ".tga", TgaHeader(10, 65535, 65535, 32), 0},
        {"tga_65535_square_mapped", ".tga", TgaHeader(1, 65535, 65535, 8), 0},
        // A BMP whose pixel area does not fit the 32-bit size fields is
        // refused at its header.
        {"bmp_width_2_31_minus_1", ".bmp", BmpHeader(0x7FFFFFFF, 1, 8, 0), 0},
        {"bmp_width_2_31", ".bmp", BmpHeader(0x80000000u, 1, 24, 0), 0},
        {"bmp_height_2_31_minus_1", ".bmp", BmpHeader(1, 0x7FFFFFFF, 24, 0), 0},
        {"bmp_square_65536", ".bmp", BmpHeader(65536, 65536, 8, 0), 0},
        {"bmp_rle8_width_2_31_minus_1", ".bmp", BmpHeader(0x7FFFFFFF, 0x7FFFFFFF, 8, 1), 0},
        // One that fits them but not the block ceiling still counts as
        // loaded, without a picture.
        {"bmp_800_megabytes", ".bmp", BmpHeader(48000, 20000, 8, 0), 1},
        // Cut to its first 32767 rows and columns, still a gigabyte; at 16
        // or 2 colours such a picture fits.
        {"gif_65535_square_256", ".gif", GifImage(256, 65535, 65535), 0},
        {"pcx_full_16_bit_window", ".pcx", PcxWindow(false, -32768, -32768, 32767, 32767), 0},
        {"pcx_32768_square", ".pcx", PcxWindow(false, 0, 0, 32767, 32767), 0},
        {"pcx_planar_full_16_bit_window", ".pcx", PcxWindow(true, -32768, -32768, 32767, 32767), 0},
    };
}

class TooLarge : public testsupport::ShowTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(TooLarge, IsRefusedWithoutTouchingTheMemoryItClaims) {
    const HugeCase c = HugeCases()[GetParam()];
    HWND window = MakeLoadWindow();
    platform::LiveCounts empty = platform::GetLiveCounts();
    uint64_t peakBefore = PeakResidentBytes();
    SetCurrentFileName(testsupport::WriteFile(std::string("huge") + c.extension, c.bytes));

    EXPECT_EQ(LoadChosenFile(window), c.result);
    EXPECT_EQ(Show.CurrentImage.packedDib, 0u) << "no pixel area for the claimed size";
    EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0u);
    EXPECT_LE(PeakResidentBytes(), peakBefore + MEMORY_MARGIN);
    EXPECT_EQ(Show.abortRequested, 0);
    ReleaseCurrentImage(Show.CurrentImage);
    EXPECT_EQ(platform::GetLiveCounts(), empty);

    // The show goes on: the next picture loads and gets its device bitmap.
    SetCurrentFileName(testsupport::WriteFile("next.bmp", BmpFile(4, 4, 8)));
    EXPECT_EQ(LoadChosenFile(window), 1);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0u);
}

INSTANTIATE_TEST_SUITE_P(Headers, TooLarge, ::testing::Range<size_t>(0, HugeCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return HugeCases()[info.param].name; });

}  // namespace
}  // namespace robustness
