// SPDX-License-Identifier: MIT
// A picture whose device bitmap cannot be made, for its own format or size
// or for the system's want of memory, leaves the next picture painted.
#include "bmp/bmp_builder.h"
#include "dib/dib.h"
#include "platform/testing.h"
#include "shell/shell.h"
#include "shell/show_state.h"
#include "shell/show_fixture.h"

namespace {

using testsupport::BmpBytes;
using testsupport::Bytes;
using testsupport::ShowWindowTest;
using testsupport::SolidBmp;
using testsupport::WriteFile;

// A GIF of 35 bytes whose one image claims 32736 x 32767 pixels at 1 bit: a
// packed DIB of 128 MB can be had, a device bitmap of 4 GB is past the
// layer's ceiling.
Bytes HugeGif() {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    testsupport::Put16(b, 32736);
    testsupport::Put16(b, 32767);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // 2 colours: black, white
    b.push_back(',');
    testsupport::Put16(b, 0);
    testsupport::Put16(b, 0);
    testsupport::Put16(b, 32736);
    testsupport::Put16(b, 32767);
    b.push_back(0);
    b.insert(b.end(), {2, 3, 0x44, 0x01, 0x00, 0});  // clear, 0, end of data
    return b;
}

// An 8-bit picture of about 1 KB whose header says RLE4.
Bytes Rle4MarkedEightBit() {
    return BmpBytes().fileHeader(0).info(30, 20, 8, BI_RLE4, 2, 640).colors(2).fill(640, 1).bytes;
}

// A bit count the layer has no conversion for.
Bytes OddBitCount() { return BmpBytes().fileHeader(0).info(16, 16, 7, 0, 2).colors(2).fill(256, 1).bytes; }

struct BadCase {
    const char* name;
    const char* file;
    Bytes (*bytes)();
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class OneBadPicture : public ShowWindowTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(OneBadPicture, LeavesTheNextPicturePainted) {
    const std::string first = WriteFile("first.bmp", SolidBmp(40, 30, 255, 0, 0));
    const std::string bad = WriteFile(GetParam().file, GetParam().bytes());
    const std::string third = WriteFile("third.bmp", SolidBmp(40, 30, 0, 0, 255));
    StartShow({first, bad, third});
    EXPECT_EQ(platform::WindowPixel(window, 10, 10), 0xFF0000u);
    platform::AdvanceClock(SLIDE_INTERVAL_MS);
    Pump();
    ASSERT_EQ(Show.slideIndex, 1);
    EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 0) << "the picture's own fault";
    platform::AdvanceClock(SLIDE_INTERVAL_MS);
    Pump();
    ASSERT_EQ(Show.slideIndex, 2);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_EQ(platform::WindowPixel(window, 10, 10), 0x0000FFu);
}

INSTANTIATE_TEST_SUITE_P(Files, OneBadPicture,
                         ::testing::Values(BadCase{"rle4_marked_8_bit", "rle4.bmp", Rle4MarkedEightBit},
                                           BadCase{"odd_bit_count", "odd.bmp", OddBitCount},
                                           BadCase{"huge_gif", "huge.gif", HugeGif}),
                         [](const auto& info) { return std::string(info.param.name); });

class DeviceBitmapCeilings : public ShowWindowTest {
protected:
    void SetUp() override {
        ShowWindowTest::SetUp();
        saved = platform::GetMemoryLimits();
    }
    void TearDown() override {
        platform::SetMemoryLimits(saved);
        ShowWindowTest::TearDown();
    }
    platform::MemoryLimits saved;
};

TEST_F(DeviceBitmapCeilings, APictureBeyondTheCeilingIsATurnWithoutAPicture) {
    // Bitmaps are 4 bytes a pixel: 600 x 600 needs 1.4 MB, past a 1 MB block.
    platform::SetMemoryLimits({1u << 20, 8u << 20});
    SetCurrentFileName(WriteFile("big.bmp", SolidBmp(600, 600, 9, 9, 9)));
    EXPECT_EQ(LoadChosenFile(0), 1);
    EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 0);
    SetCurrentFileName(WriteFile("small.bmp", SolidBmp(300, 300, 9, 9, 9)));
    EXPECT_EQ(LoadChosenFile(0), 1);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
}

TEST_F(DeviceBitmapCeilings, MemoryTheSystemLacksIsMarkedOnThePicture) {
    // 300 x 300 fits a block, but not beside 1.8 MB already held.
    platform::SetMemoryLimits({1u << 20, 2u << 20});
    HGLOBAL held[2] = {GlobalAlloc(GMEM_MOVEABLE, 900u << 10), GlobalAlloc(GMEM_MOVEABLE, 900u << 10)};
    ASSERT_NE(held[0], 0);
    ASSERT_NE(held[1], 0);
    SetCurrentFileName(WriteFile("small.bmp", SolidBmp(300, 300, 9, 9, 9)));
    EXPECT_EQ(LoadChosenFile(0), 1);
    EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 1);
    ReleaseCurrentImage(Show.CurrentImage);
    for (HGLOBAL h : held) GlobalFree(h);
}

TEST_F(DeviceBitmapCeilings, ABitmapTheSystemRefusedSparesOnlyItsPicture) {
    // The second picture's palette is made, then its device bitmap is refused
    // as the system refuses memory it has not got (under ulimit -v, say).
    const std::string first = WriteFile("first.bmp", SolidBmp(40, 30, 255, 0, 0));
    const std::string second = WriteFile("second.bmp", SolidBmp(40, 30, 0, 255, 0));
    const std::string third = WriteFile("third.bmp", SolidBmp(40, 30, 0, 0, 255));
    StartShow({first, second, third});
    EXPECT_EQ(platform::WindowPixel(window, 10, 10), 0xFF0000u);
    platform::FailNthGdiCreation(2);
    platform::AdvanceClock(SLIDE_INTERVAL_MS);
    Pump();
    ASSERT_EQ(Show.slideIndex, 1);
    EXPECT_NE(Show.CurrentImage.palette, 0);
    EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 1);
    EXPECT_EQ(platform::WindowPixel(window, 10, 10), 0x000000u);
    // Painting the refused picture again does not ask again.
    const uint64_t creations = platform::GdiCreationCount();
    InvalidateRect(window, nullptr, TRUE);
    Pump();
    EXPECT_EQ(platform::GdiCreationCount(), creations);
    platform::AdvanceClock(SLIDE_INTERVAL_MS);
    Pump();
    ASSERT_EQ(Show.slideIndex, 2);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 0);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_EQ(platform::WindowPixel(window, 10, 10), 0x0000FFu);
}

TEST_F(DeviceBitmapCeilings, APictureWithoutAPaletteIsPainted) {
    // 32 bits without a colour table after an 8-bit one: no palette to
    // select, realise or answer activation with.
    const std::string first = WriteFile("first.bmp", SolidBmp(40, 30, 255, 0, 0));
    BmpBytes second;
    second.fileHeader(0).info(40, 30, 32);
    for (int i = 0; i < 40 * 30; ++i) second.raw({0x40, 0x80, 0xC0, 0xFF});
    StartShow({first, WriteFile("second.bmp", second.bytes)});
    platform::AdvanceClock(SLIDE_INTERVAL_MS);
    Pump();
    ASSERT_EQ(Show.slideIndex, 1);
    EXPECT_EQ(Show.CurrentImage.palette, 0);
    EXPECT_EQ(platform::WindowPixel(window, 39, 29), 0xC08040u);
    EXPECT_EQ(SendMessage(window, WM_QUERYNEWPALETTE, 0, 0), 0);
}

}  // namespace
