// SPDX-License-Identifier: MIT
// The PNG loader against Pillow and ImageMagick: every colour type and depth
// PNG allows, interlaced or not, with and without tRNS, written by libpng's
// own encoder; then what it does with damaged, cut and oversized files.
#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dib/dib.h"
#include "dib/load.h"
#include "shell/shell.h"
#include "support/picture_writers.h"
#include "support/reference_tools.h"

namespace {

using testsupport::Bytes;
using testsupport::PngSpec;
using testsupport::ShownPicture;

// A PNG chunk's CRC over its type and data.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

class PngLoad : public testsupport::ShowTest {
protected:
    int16_t Load(const Bytes& file, const std::string& name = "picture.png") {
        path = testsupport::WriteFile(name, file);
        SetCurrentFileName(path);
        return LoadChosenFile(0);
    }
    static int16_t LoadInto(void* fixture, const Bytes& file) { return static_cast<PngLoad*>(fixture)->Load(file); }
    std::string path;
};

struct PngCase {
    const char* name;
    int colorType;
    int bitDepth;
    bool trns;
};

// Every pair of colour type and depth PNG allows, and each that can carry
// tRNS with it.
const PngCase PNG_CASES[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, false},         {"grey2", PNG_COLOR_TYPE_GRAY, 2, false},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, false},         {"grey8", PNG_COLOR_TYPE_GRAY, 8, false},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, false},       {"grey2_trns", PNG_COLOR_TYPE_GRAY, 2, true},
    {"grey8_trns", PNG_COLOR_TYPE_GRAY, 8, true},     {"grey16_trns", PNG_COLOR_TYPE_GRAY, 16, true},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, false},           {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
    {"rgb8_trns", PNG_COLOR_TYPE_RGB, 8, true},       {"rgb16_trns", PNG_COLOR_TYPE_RGB, 16, true},
    {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false},   {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false},
    {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false},   {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false},
    {"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, true}, {"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, true},
    {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false}, {"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},    {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
};

class PngTypes : public PngLoad, public ::testing::WithParamInterface<std::tuple<PngCase, bool>> {};

// A palette or grey picture is an 8-bit DIB, the rest 24 bits; the pixels
// are Pillow's (exactly) and ImageMagick's (within one, for the rounding of
// 16 bits and of alpha).
TEST_P(PngTypes, ShowTheReferencePixels) {
    const auto [c, interlaced] = GetParam();
    PngSpec spec;
    spec.colorType = c.colorType;
    spec.bitDepth = c.bitDepth;
    spec.trns = c.trns;
    spec.interlaced = interlaced;
    // 37 x 21: no side a multiple of 8, so that Adam7's passes end inside
    // their blocks and the DIB's rows are padded.
    ASSERT_EQ(Load(testsupport::WritePng(spec, 37, 21)), 1);
    const BITMAPINFOHEADER info = testsupport::CurrentDibInfo();
    EXPECT_EQ(info.biWidth, 37);
    EXPECT_EQ(info.biHeight, 21);
    const bool eightBit = (c.colorType & PNG_COLOR_MASK_COLOR) == 0 || c.colorType == PNG_COLOR_TYPE_PALETTE;
    EXPECT_EQ(info.biBitCount, eightBit ? 8 : 24);
    const ShownPicture shown = testsupport::CurrentShownPicture();

    bool compared = false;
    // Pillow takes 16-bit samples by their high byte and compares a tRNS
    // value of other than 8 bits with the widened samples: it is left out
    // there.
    if (c.bitDepth <= 8 && (!c.trns || c.bitDepth == 8 || c.colorType == PNG_COLOR_TYPE_PALETTE)) {
        const ShownPicture pillow = testsupport::PillowShown(path);
        if (pillow.width > 0) {
            testsupport::ExpectSamePicture(shown, pillow, 0);
            compared = true;
        }
    }
    const ShownPicture magick = testsupport::MagickShown(path);
    if (magick.width > 0) {
        testsupport::ExpectSamePicture(shown, magick, 1);
        compared = true;
    }
    if (!compared) GTEST_SKIP() << "neither Pillow (python3-pil) nor ImageMagick (imagemagick) is installed";
}

std::string PngCaseName(const ::testing::TestParamInfo<std::tuple<PngCase, bool>>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_interlaced" : "");
}

INSTANTIATE_TEST_SUITE_P(AllKinds, PngTypes, ::testing::Combine(::testing::ValuesIn(PNG_CASES), ::testing::Bool()),
                         PngCaseName);

// Alpha over black by the numbers: each channel times alpha / 255, rounded;
// a fully transparent pixel is black, an opaque one its colour.
TEST_F(PngLoad, AlphaIsPutOverBlack) {
    PngSpec spec;
    spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    ASSERT_EQ(Load(testsupport::WritePng(spec, 16, 4)), 1);
    const ShownPicture shown = testsupport::CurrentShownPicture();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint32_t a = testsupport::SampleOf(x, y, 3, 8);
            uint32_t want = 0;
            for (int ch = 0; ch < 3; ++ch)
                want = want << 8 | (testsupport::SampleOf(x, y, ch, 8) * a + 127) / 255;
            ASSERT_EQ(shown.pixels[y * 16 + x], want) << x << "," << y;
        }
}

// A gAMA chunk changes nothing: the stored values are shown.
TEST_F(PngLoad, GammaIsIgnored) {
    PngSpec plain;
    ASSERT_EQ(Load(testsupport::WritePng(plain, 9, 7)), 1);
    const ShownPicture without = testsupport::CurrentShownPicture();
    PngSpec withGamma = plain;
    withGamma.gamma = 1.0 / 1.8;
    ASSERT_EQ(Load(testsupport::WritePng(withGamma, 9, 7)), 1);
    EXPECT_EQ(testsupport::CurrentShownPicture().pixels, without.pixels);
}

// Unpacked rows (zlib level 0) let the test cut the file after a known row:
// the rows before the cut are shown but for the last kilobyte's (libpng
// reads 1 KiB at a time), those after it are black, and the picture is
// loaded.
TEST_F(PngLoad, ACutFileShowsTheRowsBeforeTheCut) {
    PngSpec spec;
    spec.colorType = PNG_COLOR_TYPE_RGB;
    spec.zlibLevel = 0;
    const int width = 40, height = 60;
    const Bytes whole = testsupport::WritePng(spec, width, height);
    ASSERT_EQ(Load(whole), 1);
    const ShownPicture full = testsupport::CurrentShownPicture();
    // The IDAT data start behind the signature (8), IHDR (25), the IDAT
    // chunk's length and type (8) and zlib's 2-byte header and first stored
    // block header (5); each row is its filter byte and 3 x width bytes.
    const size_t rowBytes = 1 + 3 * width;
    const size_t cut = 8 + 25 + 8 + 2 + 5 + rowBytes * 40 + rowBytes / 2;
    ASSERT_EQ(Load(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))), 1);
    const ShownPicture shown = testsupport::CurrentShownPicture();
    const int surelyShown = 40 - static_cast<int>((1024 + rowBytes - 1) / rowBytes);
    for (int y = 0; y < height; ++y) {
        const bool same = std::equal(shown.pixels.begin() + y * width, shown.pixels.begin() + (y + 1) * width,
                                     full.pixels.begin() + y * width);
        const bool black = std::all_of(shown.pixels.begin() + y * width, shown.pixels.begin() + (y + 1) * width,
                                       [](uint32_t p) { return p == 0; });
        if (y < surelyShown) EXPECT_TRUE(same) << y;
        else if (y > 40) EXPECT_TRUE(black) << y;
        else EXPECT_TRUE(same || black) << y;
    }
}

// An interlaced file cut after its first passes still shows the whole
// picture, coarser: every pass fills the pixels still to come.
TEST_F(PngLoad, ACutInterlacedFileShowsACoarserWholePicture) {
    PngSpec spec;
    spec.colorType = PNG_COLOR_TYPE_GRAY;
    spec.interlaced = true;
    spec.zlibLevel = 0;
    const Bytes whole = testsupport::WritePng(spec, 128, 128);
    // The first six passes hold half the pixels of a 128 x 128 picture: a cut
    // at two thirds of the data (less the kilobyte libpng may not have had)
    // lies inside the seventh, the odd rows.
    const size_t cut = whole.size() * 2 / 3;
    ASSERT_EQ(Load(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))), 1);
    const ShownPicture shown = testsupport::CurrentShownPicture();
    // The first six passes make every even row whole: those are exact.
    for (int y = 0; y < 128; y += 2)
        for (int x = 0; x < 128; ++x)
            ASSERT_EQ(shown.pixels[y * 128 + x], testsupport::SampleOf(x, y, 0, 8) * 0x010101u) << x << "," << y;
    // Pixel (0, 0) belongs to the first pass; its 8 x 8 block takes its grey.
    const uint32_t first = shown.pixels[0];
    EXPECT_EQ(first, testsupport::SampleOf(0, 0, 0, 8) * 0x010101u);
    int black = 0;
    for (uint32_t p : shown.pixels) black += p == 0;
    // The pattern has few black pixels; a sparse picture would be mostly black.
    EXPECT_LT(black, 128 * 128 / 8);
}

// Files that are no PNG or are damaged before the pixels load nothing, and
// leave nothing held (the fixture checks the counts).
TEST_F(PngLoad, DamagedHeadersLoadNothing) {
    PngSpec spec;
    const Bytes good = testsupport::WritePng(spec, 8, 8);
    Bytes badSignature = good;
    badSignature[1] = 'Q';
    Bytes badHeaderCrc = good;
    badHeaderCrc[8 + 8 + 13] ^= 0xFF;
    Bytes badColourType = good;
    badColourType[8 + 8 + 9] = 5;
    for (const Bytes& file : {Bytes{}, Bytes(good.begin(), good.begin() + 20), badSignature, badHeaderCrc,
                              badColourType}) {
        EXPECT_EQ(Load(file), 0);
        EXPECT_EQ(Show.CurrentImage.packedDib, 0u);
    }
}

// The layer's ceilings are asked before any pixel memory is taken: a
// picture over them is refused without a block of its size being tried.
TEST_F(PngLoad, APictureOverTheCeilingsIsRefusedFirst) {
    PngSpec spec;
    const Bytes file = testsupport::WritePng(spec, 600, 400);  // 720 000 pixel bytes
    const platform::MemoryLimits saved = platform::GetMemoryLimits();
    platform::SetMemoryLimits({512 * 1024, 4u << 20});
    const uint64_t allocationsBefore = platform::AllocationCount();
    const int16_t result = Load(file);
    const LoadFailure why = Show.loadFailure;
    const uint64_t allocations = platform::AllocationCount() - allocationsBefore;
    platform::SetMemoryLimits(saved);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(why, LoadFailure::OutOfMemory) << "said as memory that cannot be had";
    // The read buffer alone: neither header block nor packed DIB was asked for.
    EXPECT_EQ(allocations, 1u);
}

// A header asking for the largest sides PNG allows reads no further (and
// takes no memory for them).
TEST_F(PngLoad, HugeSidesAreRefusedAtTheHeader) {
    PngSpec spec;
    Bytes file = testsupport::WritePng(spec, 1, 1);
    // IHDR's width and height, and its CRC made right again.
    for (size_t at : {size_t{16}, size_t{20}}) {
        file[at] = 0x7F;
        file[at + 1] = file[at + 2] = file[at + 3] = 0xFF;
    }
    const uint32_t crc = Crc32(file.data() + 12, 17);
    for (int i = 0; i < 4; ++i) file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    EXPECT_EQ(Load(file), 0);
}

// Every allocation of a load refused in turn: the load fails or shows, and
// nothing stays held.
TEST_F(PngLoad, RefusedAllocationsLeaveNothingBehind) {
    PngSpec spec;
    spec.colorType = PNG_COLOR_TYPE_PALETTE;
    spec.trns = true;
    const Bytes file = testsupport::WritePng(spec, 20, 10);
    testsupport::ExpectRefusedAllocationsLeaveNothing(file, this, LoadInto);
}

// Cut at every length, and each byte of a small file flipped: no crash, no
// leak, the same result on a second load of the same bytes.
TEST_F(PngLoad, EveryCutAndFlipIsDefined) {
    PngSpec spec;
    spec.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    spec.interlaced = true;
    const Bytes file = testsupport::WritePng(spec, 13, 9);
    testsupport::ExpectEveryCutAndFlipDefined(file, this, LoadInto);
}

}  // namespace
