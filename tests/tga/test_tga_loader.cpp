// SPDX-License-Identifier: MIT
// The TGA loader's entry: the header checks, the 24-bit DIB,
// the colour map, and what a refused, damaged or oversized file leaves.
#include "tga/tga_builder.h"

namespace {

using tgatest::Rgb;
using tgatest::TgaBytes;
using tgatest::TgaTest;
using testsupport::Bytes;

class TgaLoad : public TgaTest {};

TEST_F(TgaLoad, ASmallFileNeedsOnlyItsHeader) {
    // 18 header bytes and one 24-bit pixel: 21 bytes, too short for a footer.
    Bytes file = TgaBytes().type(2).size(1, 1).depth(24).data({1, 2, 3}).bytes();
    ASSERT_EQ(file.size(), 21u);
    EXPECT_EQ(Load(file), 1);
    EXPECT_EQ(Pixel(0, 0), Rgb(3, 2, 1));
    file.resize(17);
    EXPECT_EQ(Load(file), 0);
    EXPECT_TRUE(Empty());
}

TEST_F(TgaLoad, AFooterChangesNothing) {
    TgaBytes picture = TgaBytes().type(2).size(3, 2).depth(24);
    for (uint8_t v = 1; v <= 18; ++v) picture.data({v});
    ASSERT_EQ(Load(picture.bytes()), 1);  // 36 bytes, no footer
    Bytes without = Bits();
    ASSERT_EQ(Load(picture.footer().bytes()), 1);
    EXPECT_EQ(Bits(), without);
}

TEST_F(TgaLoad, TheDibIsTwentyFourBitsPaddedToFourPixels) {
    TgaBytes picture = TgaBytes().type(2).size(5, 2).depth(24).data(Bytes(30, 0xFF));
    ASSERT_EQ(Load(picture.padded()), 1);
    BITMAPINFOHEADER info = Info();
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, 8);
    EXPECT_EQ(info.biHeight, 2);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 24);
    EXPECT_EQ(info.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(info.biSizeImage, 48u);
    EXPECT_EQ(info.biClrUsed, 0u);
    EXPECT_EQ(GlobalSize(Show.CurrentImage.packedDib), 88u);
    EXPECT_EQ(GlobalSize(Show.CurrentImage.headerBlock), 40u);
    EXPECT_NE(Show.CurrentImage.headerBlock, Show.CurrentImage.packedDib);
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
    for (int r = 0; r < 2; ++r) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(x, r), 0xFFFFFFu);
        for (int x = 5; x < 8; ++x) EXPECT_EQ(Pixel(x, r), 0u) << "padding column " << x;
    }
    // The default palette of 24-bit pictures, and a device bitmap of the padded size.
    WORD entries = 0;
    GetObject(Show.CurrentImage.palette, sizeof entries, &entries);
    EXPECT_EQ(entries, 256);
    int w = 0, h = 0;
    ASSERT_NE(platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &w, &h), nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 2);
}

struct WidthCase {
    uint16_t width;
    int32_t padded;
};

class TgaWidth : public TgaTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(TgaWidth, RoundsUpToAMultipleOfFour) {
    // The pixels are not in the file: they stay black and the load succeeds.
    ASSERT_EQ(Load(TgaBytes().type(3).size(GetParam().width, 1).depth(8).padded()), 1);
    EXPECT_EQ(Info().biWidth, GetParam().padded);
    EXPECT_EQ(Info().biSizeImage, static_cast<DWORD>(3 * GetParam().padded));
}

INSTANTIATE_TEST_SUITE_P(Widths, TgaWidth,
                         ::testing::Values(WidthCase{1, 4}, WidthCase{2, 4}, WidthCase{3, 4}, WidthCase{4, 4},
                                           WidthCase{5, 8}, WidthCase{6, 8}, WidthCase{7, 8}, WidthCase{8, 8},
                                           WidthCase{65533, 65536}, WidthCase{65535, 65536}));

// What a file the loader does not take leaves behind.
struct RefusedCase {
    const char* name;
    TgaBytes file;
    bool blackPicture;  // a picture of the header's size is made, all black
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }


class TgaRefused : public TgaTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TgaRefused, IsNotLoadedButTheWindowIsFitted) {
    MakeWindow();
    SetCurrentFileName(testsupport::WriteFile("refused.tga", GetParam().file.padded()));
    EXPECT_EQ(LoadChosenFile(window), 0);
    EXPECT_EQ(Title(), "REFUSED.TGA");
    EXPECT_EQ(Show.CurrentImage.imagePresent, 0);
    if (GetParam().blackPicture) {
        ASSERT_NE(Show.CurrentImage.packedDib, 0);
        EXPECT_NE(Show.CurrentImage.headerBlock, 0);
        EXPECT_NE(Show.CurrentImage.palette, 0);
        EXPECT_EQ(Info().biWidth, 4);
        EXPECT_EQ(Info().biHeight, 2);
        Bytes bits = Bits();
        for (size_t i = 40; i < bits.size(); ++i) ASSERT_EQ(bits[i], 0) << "byte " << i;
    } else {
        EXPECT_TRUE(Empty());
    }
}

TgaBytes Picture(uint8_t type, uint8_t depth = 24) {
    return TgaBytes().type(type).size(4, 2).depth(depth).data(Bytes(32, 0x7F));
}

INSTANTIATE_TEST_SUITE_P(
    Files, TgaRefused,
    ::testing::Values(RefusedCase{"Type0", Picture(0), false}, RefusedCase{"Type12", Picture(12), false},
                      RefusedCase{"Type255", Picture(255), false}, RefusedCase{"Type4", Picture(4), true},
                      RefusedCase{"Type5", Picture(5), true}, RefusedCase{"Type8", Picture(8), true},
                      RefusedCase{"Depth12", Picture(2, 12), true}, RefusedCase{"Depth0", Picture(10, 0), true},
                      RefusedCase{"EntrySize20", Picture(1, 8).map(0, 2, 20, Bytes(6, 0x7F)), true}),
    [](const auto& info) { return info.param.name; });

TEST_F(TgaLoad, AnEmptyMapsEntrySizeDoesNotMatter) {
    // Nothing of the map is read, so the stream keeps its place.
    ASSERT_EQ(Load(TgaBytes().type(2).size(1, 1).depth(24).map(0, 0, 20, {}).data({1, 2, 3}).padded()), 1);
    EXPECT_EQ(Pixel(0, 0), Rgb(3, 2, 1));
}

TEST_F(TgaLoad, AMissingFileIsNotLoadedAndTheWindowIsLeftAlone) {
    MakeWindow();
    SetCurrentFileName(testsupport::ScratchDir() + "/absent.tga");
    EXPECT_EQ(RunLoader(LoadTga, window), 0);
    EXPECT_EQ(Title(), "before");
    EXPECT_TRUE(Empty());
}

TEST_F(TgaLoad, ThePreviousPictureIsReleasedFirst) {
    ASSERT_EQ(Load(Picture(2).padded()), 1);
    EXPECT_EQ(Load(Picture(0).padded()), 0);
    EXPECT_TRUE(Empty());
}

TEST_F(TgaLoad, AColourMapFillsTheTableFromItsFirstIndex) {
    // First index 2, three 24-bit entries: a table of six, entries 0, 1 and
    // 5 black. The pixels are indexes 0 to 6; 6 lies past the table.
    TgaBytes picture = TgaBytes().type(1).size(7, 1).depth(8).map(2, 3, 24, {10, 20, 30, 11, 21, 31, 12, 22, 32});
    picture.data({0, 1, 2, 3, 4, 5, 6});
    ASSERT_EQ(Load(picture.padded()), 1);
    const uint32_t expected[] = {0, 0, Rgb(30, 20, 10), Rgb(31, 21, 11), Rgb(32, 22, 12), 0, 0};
    for (int x = 0; x < 7; ++x) EXPECT_EQ(Pixel(x, 0), expected[x]) << "index " << x;
}

struct EntryCase {
    const char* name;
    uint8_t entryBits;
    Bytes entries;  // two entries; the pixel shows entry 1
    uint32_t color;
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }


class TgaMapEntry : public TgaTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(TgaMapEntry, GivesItsColour) {
    const EntryCase& c = GetParam();
    ASSERT_EQ(Load(TgaBytes().type(1).size(1, 1).depth(8).map(0, 2, c.entryBits, c.entries).data({1}).padded()), 1);
    EXPECT_EQ(Pixel(0, 0), c.color);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, TgaMapEntry,
    ::testing::Values(EntryCase{"Grey8", 8, {0, 77}, Rgb(77, 77, 77)},
                      EntryCase{"Magenta16", 16, {0, 0, 0x1F, 0x7C}, Rgb(248, 0, 248)},
                      EntryCase{"White16", 16, {0, 0, 0xFF, 0xFF}, Rgb(248, 248, 248)},
                      EntryCase{"Magenta15", 15, {0, 0, 0x1F, 0x7C}, Rgb(248, 0, 248)},
                      EntryCase{"Bgr24", 24, {0, 0, 0, 10, 20, 30}, Rgb(30, 20, 10)},
                      EntryCase{"Bgra32", 32, {0, 0, 0, 0, 10, 20, 30, 40}, Rgb(30, 20, 10)}),
    [](const auto& info) { return info.param.name; });

TEST_F(TgaLoad, ATrueColourFileSkipsItsMap) {
    TgaBytes picture = TgaBytes().type(2).size(1, 1).depth(24).map(0, 2, 24, Bytes(6, 0x55)).data({1, 2, 3});
    ASSERT_EQ(Load(picture.padded()), 1);
    EXPECT_EQ(Pixel(0, 0), Rgb(3, 2, 1));
}

TEST_F(TgaLoad, AMappedTypeWithoutAMapShowsGrey) {
    ASSERT_EQ(Load(TgaBytes().type(1).size(1, 1).depth(8).data({77}).padded()), 1);
    EXPECT_EQ(Pixel(0, 0), Rgb(77, 77, 77));
    ASSERT_EQ(Load(TgaBytes().type(9).size(2, 1).depth(8).data({0x81, 99}).padded()), 1);
    EXPECT_EQ(Pixel(1, 0), Rgb(99, 99, 99));
}

TEST_F(TgaLoad, TheImageIdIsSkipped) {
    TgaBytes picture = TgaBytes().type(1).size(1, 1).depth(8).id(Bytes(255, 0xEE)).map(0, 1, 24, {10, 20, 30});
    ASSERT_EQ(Load(picture.data({0}).bytes()), 1);
    EXPECT_EQ(Pixel(0, 0), Rgb(30, 20, 10));
}

TEST_F(TgaLoad, AMappedIndexWithoutAnEntryIsBlack) {
    // Three entries from 0 (a table of four): 8-bit index 200, and 16-bit
    // indexes 3 (the spare entry) and 65535.
    Bytes white(9, 0xFF);
    ASSERT_EQ(Load(TgaBytes().type(1).size(2, 1).depth(8).map(0, 3, 24, white).data({2, 200}).padded()), 1);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(1, 0), 0u);
    ASSERT_EQ(Load(TgaBytes().type(1).size(3, 1).depth(16).map(0, 3, 24, white).data({1, 0, 3, 0, 0xFF, 0xFF}).padded()),
              1);
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Pixel(1, 0), 0u);
    EXPECT_EQ(Pixel(2, 0), 0u);
}

TEST_F(TgaLoad, AMappedPictureOfTrueColourPixelsTakesEntryZero) {
    TgaBytes picture = TgaBytes().type(1).size(2, 1).depth(24).map(0, 2, 24, {10, 20, 30, 40, 50, 60});
    ASSERT_EQ(Load(picture.data({1, 0, 0, 1, 0, 0}).padded()), 1);
    EXPECT_EQ(Pixel(0, 0), Rgb(30, 20, 10));
    EXPECT_EQ(Pixel(1, 0), Rgb(30, 20, 10));
}

TEST_F(TgaLoad, WhatTheFileDoesNotHoldIsBlack) {
    // A 24-bit picture that ends inside its second pixel, behind an ID that
    // gets it past the size test: the first pixel shows, the rest is black.
    Bytes file = TgaBytes().type(2).size(3, 2).depth(24).id(Bytes(10, 0)).data({1, 2, 3, 4, 5}).bytes();
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(Pixel(0, 0), Rgb(3, 2, 1));
    EXPECT_EQ(Pixel(1, 0), 0u) << "cut short";
    EXPECT_EQ(Pixel(2, 0), 0u);
    EXPECT_EQ(Pixel(0, 1), 0u);

    // A mapped picture whose pixels are missing does not take entry 0.
    ASSERT_EQ(Load(TgaBytes().type(1).size(2, 1).depth(8).map(0, 3, 24, Bytes(9, 0xFF)).bytes()), 1);
    EXPECT_EQ(Pixel(0, 0), 0u);

    // Neither does a run-length one that ends inside a packet's value.
    ASSERT_EQ(Load(TgaBytes().type(10).size(4, 1).depth(24).id(Bytes(8, 0)).data({0x83, 1}).bytes()), 1);
    EXPECT_EQ(Pixel(0, 0), 0u);
    EXPECT_EQ(Pixel(3, 0), 0u);

    // A map cut short: the entries it holds count, the others are black.
    Bytes cutMap = TgaBytes().type(1).size(1, 1).depth(8).id(Bytes(10, 0)).map(0, 4, 24, {1, 2, 3, 4}).bytes();
    ASSERT_EQ(Load(cutMap), 1);
    EXPECT_EQ(Pixel(0, 0), 0u);
}

TEST_F(TgaLoad, APictureTooBigToHoldIsNotLoaded) {
    // 3 x 65536 x 65535 bytes do not fit the header's 32 bits.
    EXPECT_EQ(Load(TgaBytes().type(2).size(65535, 65535).depth(24).padded()), 0);
    EXPECT_TRUE(Empty());
    // Nor does one past the largest block.
    platform::MemoryLimits saved = platform::GetMemoryLimits();
    platform::MemoryLimits small = saved;
    small.maxBlock = 1024;
    platform::SetMemoryLimits(small);
    int16_t result = Load(TgaBytes().type(2).size(20, 20).depth(24).padded());
    platform::SetMemoryLimits(saved);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Empty());
}

TEST_F(TgaLoad, APictureWithoutPixelsLoadsAndSpoilsNoLaterBitmap) {
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{4, 0}, {0, 3}}) {
        ASSERT_EQ(Load(TgaBytes().type(2).size(w, h).depth(24).padded()), 1) << w << " x " << h;
        EXPECT_EQ(Info().biSizeImage, 0u);
        EXPECT_EQ(GlobalSize(Show.CurrentImage.packedDib), 40u);
        EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
        EXPECT_EQ(Show.CurrentImage.bitmapFailed, 0);
    }
    ASSERT_EQ(Load(Picture(2).padded()), 1);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
}

struct AllocationCase {
    const char* name;
    int failing;       // n-th allocation of the load that fails
    int16_t result;
    bool empty;        // Show.CurrentImage holds nothing afterwards
    bool palette;
};
void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }


class TgaAllocation : public TgaTest, public ::testing::WithParamInterface<AllocationCase> {};

// The allocations of a load with a colour map: the file reader's buffer,
// header block, the palette's local record, packed DIB, colour table.
TEST_P(TgaAllocation, FailsCleanly) {
    const AllocationCase& c = GetParam();
    Bytes file = TgaBytes().type(1).size(2, 2).depth(8).map(0, 2, 24, Bytes(6, 0xFF)).data({1, 1, 1, 1}).padded();
    platform::FailNthAllocation(c.failing);
    int16_t result = Load(file);
    platform::FailNthAllocation(0);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Empty(), c.empty);
    EXPECT_EQ(Show.CurrentImage.palette != 0, c.palette);
    if (c.failing == 5) {
        EXPECT_EQ(Pixel(0, 0), 0u) << "no table, no picture";
    }
}

INSTANTIATE_TEST_SUITE_P(Loads, TgaAllocation,
                         ::testing::Values(AllocationCase{"ReadBuffer", 1, 0, true, false},
                                           AllocationCase{"HeaderBlock", 2, 0, true, false},
                                           AllocationCase{"Palette", 3, 1, false, false},
                                           AllocationCase{"PackedDib", 4, 0, true, false},
                                           AllocationCase{"ColourTable", 5, 0, false, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(TgaLoad, AFailedDeviceBitmapIsTriedAgainByTheNextLoad) {
    platform::FailNthGdiCreation(2);  // the palette first, then the bitmap
    ASSERT_EQ(Load(Picture(2).padded()), 1);
    EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 1);
    ASSERT_EQ(Load(Picture(2).padded()), 1);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 0);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0) << "the refusal was the last picture's";
}

}  // namespace
