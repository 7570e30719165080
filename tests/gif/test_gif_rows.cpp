// SPDX-License-Identifier: MIT
// The row output: rows of pixel values into a DIB's pixel area at 1, 4 and
// 8 bits, bottom-up.
#include "gif/gif_builder.h"
#include "gif/gif_internal.h"

namespace giftest {
namespace {

using ::testing::Values;

class GifRows : public testsupport::ShowTest {
protected:
    // A pixel area for a picture of the given size and colour count, every
    // byte set to fill.
    void SetUpPicture(uint16_t width, uint16_t height, int16_t colors, uint8_t fill = 0) {
        uint32_t bytes = 0;
        ASSERT_EQ(GifSetUpRaster(raster, width, height, colors, &bytes), 1);
        area.assign(bytes, fill);
        raster.bits = area.data();
        raster.nextRow = 0;
    }
    // The DIB's row r (0 = the first in memory, the picture's bottom row).
    Bytes DibRow(int r) const {
        auto start = area.begin() + static_cast<long>(r) * raster.bytesPerRow;
        return Bytes(start, start + raster.bytesPerRow);
    }
    Bytes area;
    GifRasterRecord raster;
};

struct LayoutCase {
    const char* name;
    int16_t colors;
    Bytes row;
    uint8_t fill;
    Bytes stored;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class GifRowLayout : public GifRows, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(GifRowLayout, PacksTheLeftmostPixelIntoTheHighBits) {
    const LayoutCase& c = GetParam();
    SetUpPicture(static_cast<uint16_t>(c.row.size()), 1, c.colors, c.fill);
    EXPECT_EQ(GifOutputRow(raster, c.row.data(), static_cast<int16_t>(c.row.size())), GIF_PICTURE_COMPLETE);
    EXPECT_EQ(DibRow(0), c.stored);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GifRowLayout,
    Values(LayoutCase{"OneBit", 2, {1, 0, 1}, 0, {0xA0, 0, 0, 0}},
           LayoutCase{"OneBitPastTheFirstByte", 2, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0, {0xFF, 0x80, 0, 0}},
           LayoutCase{"FourBits", 16, {1, 2, 3}, 0, {0x12, 0x30, 0, 0}},
           LayoutCase{"EightBits", 256, {10, 20, 30, 40, 50}, 0, {10, 20, 30, 40, 50, 0, 0, 0}},
           // Only the pixel's own bits change; the padding is left as it is.
           LayoutCase{"OneBitIntoASetByte", 2, {1, 0, 1}, 0xFF, {0xBF, 0xFF, 0xFF, 0xFF}},
           LayoutCase{"FourBitsIntoASetByte", 16, {1, 2, 3}, 0xFF, {0x12, 0x3F, 0xFF, 0xFF}},
           LayoutCase{"ValuesWrapAtSixteenColours", 16, {17, 255}, 0, {0x1F, 0, 0, 0}},
           LayoutCase{"ValuesWrapAtTwoColours", 2, {3, 2}, 0, {0x80, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

// The last row tells the decoder that the picture has all it takes.
TEST_F(GifRows, TheFirstRowIsTheDibsLastAndRowsBelowThePictureAreDropped) {
    SetUpPicture(5, 2, 256);
    Bytes first{1, 1, 1, 1, 1}, second{2, 2, 2, 2, 2}, third{3, 3, 3, 3, 3};
    EXPECT_EQ(GifOutputRow(raster, first.data(), 5), 1);
    EXPECT_EQ(GifOutputRow(raster, second.data(), 5), GIF_PICTURE_COMPLETE);
    EXPECT_EQ(GifOutputRow(raster, third.data(), 5), 0);
    EXPECT_EQ(raster.nextRow, 3);
    EXPECT_EQ(DibRow(1), (Bytes{1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_EQ(DibRow(0), (Bytes{2, 2, 2, 2, 2, 0, 0, 0}));
}

// The row count must not wrap round to the top of the picture however many
// rows a stream carries.
TEST_F(GifRows, EndlessRowsNeverComeBackToTheTop) {
    SetUpPicture(1, 1, 256);
    Bytes first{7}, other{9};
    GifOutputRow(raster, first.data(), 1);
    for (int i = 0; i < 70000; ++i) EXPECT_EQ(GifOutputRow(raster, other.data(), 1), 0) << "row " << i + 1;
    EXPECT_EQ(area[0], 7);
}

// Rows outside the picture and values past its last column leave the
// pixel area as it was.
TEST_F(GifRows, NothingOutsideThePictureIsStored) {
    SetUpPicture(3, 2, 16);
    const Bytes before = area;
    const Bytes values{5, 5, 5, 5};
    for (int y : {-1, 2, 32767}) EXPECT_EQ(GifStoreRow(raster, static_cast<int16_t>(y), 3, values.data()), 0) << y;
    EXPECT_EQ(area, before);
    EXPECT_EQ(GifStoreRow(raster, 0, 4, values.data()), 1);
    EXPECT_EQ(DibRow(1), (Bytes{0x55, 0x50, 0, 0}));
    EXPECT_EQ(DibRow(0), Bytes(4, 0));
}

}  // namespace
}  // namespace giftest
