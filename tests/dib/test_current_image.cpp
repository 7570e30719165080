// SPDX-License-Identifier: MIT
// The packed DIB operations every loader shares.
#include <cstring>

#include "dib/dib.h"
#include "platform/testing.h"
#include "support/test_support.h"

namespace {

using testsupport::ShowTest;

// Builds info headers and small DIBs by hand in global memory and puts them through the shared
// routines for colour counts, sizes, palettes, release and device bitmaps. Header leaves the
// colour count and image size at 0 unless told otherwise, which makes the routines derive them.
// HeaderBlock places such a header before a grey colour table and returns a handle the test must
// free. The release test instead hands its block to Show.CurrentImage and compares the live counts
// with the fixture's baseline.
BITMAPINFOHEADER Header(int32_t w, int32_t h, uint16_t bits, uint32_t clrUsed = 0, uint32_t sizeImage = 0) {
    BITMAPINFOHEADER i{};
    i.biSize = 40;
    i.biWidth = w;
    i.biHeight = h;
    i.biPlanes = 1;
    i.biBitCount = bits;
    i.biClrUsed = clrUsed;
    i.biSizeImage = sizeImage;
    return i;
}

// A header block: the header and `colors` RGBQUAD entries, entry k = (k, k, k).
HGLOBAL HeaderBlock(const BITMAPINFOHEADER& info, int colors) {
    // GHND gives zeroed memory, so the fourth byte of each entry stays 0 although the loop below
    // sets just three.
    HGLOBAL h = GlobalAlloc(GHND, 40 + 4 * colors);
    auto* p = static_cast<uint8_t*>(GlobalLock(h));
    std::memcpy(p, &info, 40);
    for (int k = 0; k < colors; ++k) std::memset(p + 40 + 4 * k, k, 3);
    GlobalUnlock(h);
    return h;
}

WORD PaletteEntries(HPALETTE p) {
    WORD n = 0;
    GetObject(p, sizeof n, &n);
    return n;
}

struct CountCase {
    uint16_t bits;
    uint32_t clrUsed;
    uint16_t count;
};

class ColorCount : public ::testing::TestWithParam<CountCase> {};

// An info header's table has 4 bytes per colour, so 256 colours take 1024 bytes.
TEST_P(ColorCount, FromClrUsedOrTheBitCount) {
    BITMAPINFOHEADER info = Header(4, 4, GetParam().bits, GetParam().clrUsed);
    EXPECT_EQ(DibColorCount(&info), GetParam().count);
    EXPECT_EQ(DibColorTableSize(&info), 4u * GetParam().count);
}

// A nonzero biClrUsed wins over the bit count: 24 bits with 16 gives 16. The count is 16 bits
// wide, so 0x10005 is cut to 5.
INSTANTIATE_TEST_SUITE_P(Headers, ColorCount,
                         ::testing::Values(CountCase{1, 0, 2}, CountCase{4, 0, 16}, CountCase{8, 0, 256},
                                           CountCase{16, 0, 0}, CountCase{24, 0, 0}, CountCase{32, 0, 0},
                                           CountCase{8, 3, 3}, CountCase{24, 16, 16},
                                           CountCase{8, 0x10005, 5}));

// The three masks take 4 bytes each and are part of the table size but not of the colour count: 12
// + 2 * 4 is 20.
TEST(ColorCountBitfields, TheMasksComeBeforeTheTable) {
    BITMAPINFOHEADER info = Header(4, 4, 16, 2);
    info.biCompression = BI_BITFIELDS;
    EXPECT_EQ(DibColorCount(&info), 2);
    EXPECT_EQ(DibMaskBytes(&info), 12u);
    EXPECT_EQ(DibColorTableSize(&info), 12u + 8);
}

// A core header has no colours-used field, so 4 bits mean 16 colours, and at 3 bytes each the
// table is 48 bytes.
TEST(ColorCountCore, TakesTheBitCountAndTriples) {
    BITMAPCOREHEADER core{12, 4, 4, 1, 4};
    EXPECT_EQ(DibColorCount(&core), 16);
    EXPECT_EQ(DibColorTableSize(&core), 48u);
}

class CurrentImageTest : public ShowTest {};

TEST_F(CurrentImageTest, GetDibInfoFillsTheSizeAndTheCountOnlyWhenZero) {
    HGLOBAL h = HeaderBlock(Header(10, 3, 4), 16);
    BITMAPINFOHEADER info;
    ASSERT_EQ(GetDibInfo(h, &info), 1);
    // Ten pixels at 4 bits are 5 bytes, padded to a multiple of 4, so 3 rows of 8 make 24.
    EXPECT_EQ(info.biSizeImage, 24u) << "rows of 8 bytes, not 5";
    EXPECT_EQ(info.biClrUsed, 16u);
    GlobalFree(h);

    // 999 does not match the 24 bytes worked out above, which shows that a nonzero size is passed
    // on and not recalculated.
    h = HeaderBlock(Header(10, 3, 4, 2, 999), 2);
    GetDibInfo(h, &info);
    EXPECT_EQ(info.biSizeImage, 999u);
    EXPECT_EQ(info.biClrUsed, 2u);
    auto* stored = static_cast<BITMAPINFOHEADER*>(GlobalLock(h));
    EXPECT_EQ(stored->biSizeImage, 999u) << "the block itself is not changed";
    GlobalUnlock(h);
    GlobalFree(h);

    // Sides near 2^31 whose pixel area no 32-bit size holds: the size stays 0.
    h = HeaderBlock(Header(INT32_MAX, INT32_MAX, 32), 0);
    GetDibInfo(h, &info);
    EXPECT_EQ(info.biSizeImage, 0u);
    GlobalFree(h);

    // A marker value, to show that a null handle leaves the caller's structure alone.
    info.biWidth = 77;
    EXPECT_EQ(GetDibInfo(0, &info), 0);
    EXPECT_EQ(info.biWidth, 77) << "untouched";
}

// The index is split into bits: the low three give red in steps of 32, the next three green in
// steps of 32, the top two blue in steps of 64. So 8 is green 1 * 32, 64 is blue 1 * 64, and 255
// is 7 * 32, 7 * 32 and 3 * 64.
TEST_F(CurrentImageTest, TheDefaultPaletteOf24BitPictures) {
    struct Entry {
        int k;
        BYTE r, g, b;
    };
    for (Entry e : {Entry{0, 0, 0, 0}, Entry{7, 224, 0, 0}, Entry{8, 0, 32, 0}, Entry{64, 0, 0, 64},
                    Entry{255, 224, 224, 192}}) {
        PALETTEENTRY p = DefaultPaletteEntry(e.k);
        EXPECT_EQ(p.peRed, e.r) << e.k;
        EXPECT_EQ(p.peGreen, e.g) << e.k;
        EXPECT_EQ(p.peBlue, e.b) << e.k;
    }
    HGLOBAL h = HeaderBlock(Header(4, 4, 24), 0);
    HPALETTE pal = MakeDibPalette(h);
    ASSERT_NE(pal, 0);
    EXPECT_EQ(PaletteEntries(pal), 256);
    DeleteObject(pal);
    GlobalFree(h);
}

TEST_F(CurrentImageTest, PaletteSizesFollowTheColourTable) {
    struct Case {
        uint16_t bits;
        uint32_t clrUsed;
        int table;
        WORD entries;  // 0: no palette
    };
    for (Case c : {Case{8, 3, 3, 3}, Case{1, 0, 2, 2}, Case{24, 16, 16, 16}, Case{16, 0, 0, 0},
                   Case{32, 0, 0, 0}}) {
        // The block gets as many entries as the header implies, so the palette is made from
        // entries that are really there.
        HGLOBAL h = HeaderBlock(Header(4, 4, c.bits, c.clrUsed), c.table);
        HPALETTE pal = MakeDibPalette(h);
        EXPECT_EQ(pal != 0, c.entries != 0) << c.bits;
        if (pal) {
            EXPECT_EQ(PaletteEntries(pal), c.entries);
        }
        DeleteObject(pal);
        GlobalFree(h);
    }
    EXPECT_EQ(MakeDibPalette(0), 0);
}

// Both fields hold one handle, so a release that freed them separately would free it twice. The
// second call checks that the first left no stale handle to free again.
TEST_F(CurrentImageTest, ReleaseFreesEverythingOnceAndMayBeRepeated) {
    Show.CurrentImage.headerBlock = GlobalAlloc(GHND, 40);
    Show.CurrentImage.packedDib = Show.CurrentImage.headerBlock;  // the same block: freed once
    Show.CurrentImage.imagePresent = 1;
    Show.CurrentImage.bitmapFailed = 1;
    ReleaseCurrentImage(Show.CurrentImage);
    EXPECT_EQ(platform::GetLiveCounts(), baseline);
    EXPECT_EQ(Show.CurrentImage.imagePresent, 0);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 0) << "belongs to the picture released";
    ReleaseCurrentImage(Show.CurrentImage);
    EXPECT_EQ(platform::GetLiveCounts(), baseline);
}

TEST_F(CurrentImageTest, ADeviceBitmapIsMadeFromThePackedDib) {
    BITMAPINFOHEADER info = Header(2, 1, 8, 2);
    // Two 8-bit pixels are padded to a row of 4 bytes, after 40 for the header and 8 for two
    // colours; the pixels start at 48.
    HGLOBAL packed = GlobalAlloc(GHND, 40 + 8 + 4);
    auto* p = static_cast<uint8_t*>(GlobalLock(packed));
    std::memcpy(p, &info, 40);
    const uint8_t table[] = {0, 0, 0, 0, 30, 20, 10, 0};  // entry 1: red 10, green 20, blue 30
    std::memcpy(p + 40, table, sizeof table);
    p[48] = 1;
    p[49] = 0;
    GlobalUnlock(packed);
    HBITMAP bmp = MakeDeviceBitmap(packed, 0);
    ASSERT_NE(bmp, 0);
    int w = 0, h = 0;
    const uint32_t* px = platform::BitmapPixels(bmp, &w, &h);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    // The table stores blue first while the result has red in the high byte: 10, 20, 30 becomes
    // 0x0A141E. The second pixel is index 0, which is black.
    EXPECT_EQ(px[0], 0x0A141Eu);
    EXPECT_EQ(px[1], 0u);
    DeleteObject(bmp);
    EXPECT_EQ(MakeDeviceBitmap(0, 0), 0);
    GlobalFree(packed);
}

}  // namespace
