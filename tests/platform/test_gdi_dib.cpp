// SPDX-License-Identifier: MIT
// CreateDIBitmap: every depth, bitfield masks, RLE escapes, damaged data staying in bounds,
// refusals and faults.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "support/test_support.h"

using testsupport::Bytes;
using testsupport::Put16;
using testsupport::Put32;

namespace {

// Colours of the test tables; entry 0 is not black, so pixels the data do
// not reach are told apart from pixels with no table entry.
constexpr uint32_t A = 0x102030;
constexpr uint32_t B = 0x405060;
constexpr uint32_t C = 0x708090;
constexpr uint32_t D = 0xA0B0C0;
constexpr uint32_t K = 0x000000;  // black: an index with no table entry

using Pixels = std::vector<uint32_t>;  // row by row from the top

// A DIB in two parts, as the viewer hands them over: header plus colour
// table, and the pixel data.
struct DibBytes {
    BITMAPINFOHEADER header{};
    std::vector<uint32_t> masks;   // BI_BITFIELDS: red, green, blue, behind the header
    std::vector<uint32_t> colors;  // 0xRRGGBB
    Bytes bits;

    // biClrUsed and biSizeImage stay 0 unless Colors, Data or SizeImage set them. A negative
    // height makes the picture top-down. Values go in unchecked, so the refusal tests can build
    // broken headers with the same constructor.
    DibBytes(int32_t width, int32_t height, uint16_t bitCount, uint32_t compression = BI_RGB) {
        header.biSize = 40;
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = bitCount;
        header.biCompression = compression;
    }
    // Sets biClrUsed to the size of the list, so a table shorter than the depth allows is declared
    // as such; an index from there on has no entry and must come out black.
    DibBytes& Colors(std::vector<uint32_t> rgb) {
        colors = std::move(rgb);
        header.biClrUsed = static_cast<DWORD>(colors.size());
        return *this;
    }
    // Stores the masks without touching the header: the constructor must have been given
    // BI_BITFIELDS for them to be taken as masks.
    DibBytes& Masks(uint32_t red, uint32_t green, uint32_t blue) {
        masks = {red, green, blue};
        return *this;
    }
    // The length of an RLE stream does not follow from width and height, so biSizeImage has to
    // carry it; for the other compressions it stays as it was. A test that wants a false length
    // must call SizeImage after Data, or this overwrites it.
    DibBytes& Data(Bytes data) {
        bits = std::move(data);
        if (header.biCompression == BI_RLE8 || header.biCompression == BI_RLE4)
            header.biSizeImage = static_cast<DWORD>(bits.size());
        return *this;
    }
    DibBytes& SizeImage(DWORD n) {
        header.biSizeImage = n;
        return *this;
    }
    // Packs what a BITMAPINFO points at: 40 bytes of header, then the masks if there are any, then
    // 4 bytes for each colour. With three masks the colour table would start at byte 52 instead of
    // 40. The header is copied as it stands now, so later changes to it need a new call.
    Bytes Info() const {
        Bytes b(sizeof header);
        std::memcpy(b.data(), &header, sizeof header);
        for (uint32_t m : masks) Put32(b, m);
        for (uint32_t c : colors) {
            // An RGBQUAD is stored blue first with a reserved byte last: 0x102030 becomes 30 20 10
            // 00.
            b.push_back(c & 0xFF);
            b.push_back((c >> 8) & 0xFF);
            b.push_back((c >> 16) & 0xFF);
            b.push_back(0);
        }
        return b;
    }
};

// Takes the screen DC for the length of one test, as MakeDeviceBitmap does.
class GdiDibTest : public testsupport::ShowTest {
protected:
    void SetUp() override {
        ShowTest::SetUp();
        screen = GetDC(0);
        ASSERT_NE(screen, 0);
    }
    void TearDown() override {
        ReleaseDC(0, screen);
        ShowTest::TearDown();
    }

    // The header is passed from the DibBytes and the table from a temporary copy that is gone on
    // return, so the bitmap can't lean on either. The caller owns the handle; passing it to Take
    // reads and deletes it in one go.
    HBITMAP Create(const DibBytes& dib, DWORD init = CBM_INIT) {
        Bytes info = dib.Info();
        return CreateDIBitmap(screen, &dib.header, init, dib.bits.data(),
                              reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    }

    // The bitmap's pixels, and the bitmap deleted.
    static Pixels Take(HBITMAP bitmap) {
        int w = 0;
        int h = 0;
        // A null pointer gives an empty vector, so a creation that failed shows up as a mismatch
        // in the caller's comparison. The pixels are copied out before DeleteObject, since they
        // belong to the bitmap.
        const uint32_t* p = platform::BitmapPixels(bitmap, &w, &h);
        Pixels out = p ? Pixels(p, p + static_cast<size_t>(w) * h) : Pixels{};
        DeleteObject(bitmap);
        return out;
    }

    // Copies bytes into a global block of exactly their size and returns
    // its locked start; the block goes at the end of the test.
    const uint8_t* InGlobalBlock(const Bytes& bytes) {
        // The block is made no larger than the data because its size is what the short-data tests
        // are about: the conversion is expected to find the end of the block and stop there.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
        blocks.push_back(block);
        auto* p = static_cast<uint8_t*>(GlobalLock(block));
        // The source pointer of an empty vector may be null, which memcpy must not be given even
        // for zero bytes.
        if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }
    // Called by the tests as their last step, once no bitmap is made from the blocks any more.
    // Pointers handed out by InGlobalBlock are dead afterwards; clearing the list keeps a second
    // call from freeing a block twice.
    void FreeBlocks() {
        for (HGLOBAL b : blocks) {
            GlobalUnlock(b);
            GlobalFree(b);
        }
        blocks.clear();
    }

    HDC screen = 0;
    std::vector<HGLOBAL> blocks;
};

// ---- BI_RGB at every depth -----------------------------------------------------

struct RgbCase {
    const char* name;
    DibBytes dib;
    Pixels expected;
};

class RgbDepths : public GdiDibTest, public ::testing::WithParamInterface<RgbCase> {};

// Asks DibConvertible first and then converts, so a format that one accepts and the other refuses
// fails here. RefusedHeaders makes the same comparison from the other side.
TEST_P(RgbDepths, ConvertsRowsBottomUpThroughTheColourTable) {
    const RgbCase& c = GetParam();
    Bytes info = c.dib.Info();
    EXPECT_TRUE(platform::DibConvertible(&c.dib.header, reinterpret_cast<const BITMAPINFO*>(info.data())));
    HBITMAP bitmap = Create(c.dib);
    ASSERT_NE(bitmap, 0);
    EXPECT_EQ(Take(bitmap), c.expected);
}

// Data are listed in stored order, bottom row first unless the height is negative, while expected
// pixels start at the top. In OneBitPaddedRows the bytes B0 40 are the bits 1011000001, which give
// B A B B A A A A A B as the lower row; the EE bytes are padding. For widening, 0x8410 in 5-6-5
// has red 10000, which becomes 10000100 or 0x84, and green 100000, which becomes 10000010 or 0x82.
// In 10-10-10 a green of 0x200 keeps its top 8 bits, 0x80.
INSTANTIATE_TEST_SUITE_P(
    Gdi, RgbDepths,
    ::testing::Values(
        // 10 pixels of 1 bit fill 2 bytes of a 4-byte row.
        RgbCase{"OneBitPaddedRows",
                DibBytes(10, 2, 1).Colors({A, B}).Data({0xB0, 0x40, 0xEE, 0xEE, 0xFF, 0xC0, 0, 0}),
                {B, B, B, B, B, B, B, B, B, B,  //
                 B, A, B, B, A, A, A, A, A, B}},
        RgbCase{"FourBitIndexBeyondTableIsBlack",
                DibBytes(3, 2, 4).Colors({A, B, C}).Data({0x01, 0x2F, 0, 0, 0x25, 0x10, 0, 0}),
                {C, K, B,  //
                 A, B, C}},
        RgbCase{"EightBit",
                DibBytes(2, 1, 8).Colors({A, B, C, D}).Data({3, 1, 0, 0}),
                {D, B}},
        RgbCase{"EightBitTopDown",
                DibBytes(1, -2, 8).Colors({A, B}).Data({0, 0, 0, 0, 1, 0, 0, 0}),
                {A,  //
                 B}},
        // 5-5-5, top bit ignored; 5 bits widen to 8 by repeating the top bits.
        RgbCase{"SixteenBit",
                DibBytes(3, 1, 16).Data({0xFF, 0x7F, 0xE0, 0x83, 0x21, 0x04, 0, 0}),
                {0xFFFFFF, 0x00FF00, 0x080808}},
        RgbCase{"TwentyFourBit",
                DibBytes(1, 2, 24).Data({0x30, 0x20, 0x10, 0, 0xC0, 0xB0, 0xA0, 0}),
                {0xA0B0C0,  //
                 0x102030}},
        RgbCase{"ThirtyTwoBitIgnoresFourthByte",
                DibBytes(2, 1, 32).Data({0x30, 0x20, 0x10, 0xFF, 0x01, 0x02, 0x03, 0x77}),
                {0x102030, 0x030201}},
        // Masks: a channel of up to 8 bits widens by repeating its top bits,
        // a wider one keeps its top 8; bits outside the masks are ignored.
        RgbCase{"BitfieldsFiveSixFive",
                DibBytes(3, 1, 16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F)
                    .Data({0x00, 0xF8, 0xE0, 0x07, 0x10, 0x84, 0, 0}),
                {0xFF0000, 0x00FF00, 0x848284}},
        RgbCase{"BitfieldsFourFourFourWithAlpha",
                DibBytes(2, 1, 16, BI_BITFIELDS).Masks(0x0F00, 0x00F0, 0x000F).Data({0x23, 0xF1, 0x0F, 0x00}),
                {0x112233, 0x0000FF}},
        RgbCase{"BitfieldsTenTenTen",
                DibBytes(2, 1, 32, BI_BITFIELDS).Masks(0x3FF00000, 0x000FFC00, 0x000003FF)
                    .Data({0x01, 0x00, 0xF8, 0x3F, 0xFF, 0x03, 0x00, 0xC0}),
                {0xFF8000, 0x0000FF}},
        RgbCase{"BitfieldsBlueGreenRedUpwards",
                DibBytes(1, 1, 32, BI_BITFIELDS).Masks(0x0000FF, 0x00FF00, 0xFF0000).Data({0x10, 0x20, 0x30, 0x40}),
                {0x102030}},
        RgbCase{"BitfieldsOneAndTwoBitChannels",
                DibBytes(2, 1, 16, BI_BITFIELDS).Masks(0x0030, 0x0008, 0x0004).Data({0x28, 0x00, 0x14, 0x00}),
                {0xAAFF00, 0x5500FF}},
        RgbCase{"BitfieldsFiveFiveFiveAsBiRgb",
                DibBytes(3, 1, 16, BI_BITFIELDS).Masks(0x7C00, 0x03E0, 0x001F)
                    .Data({0xFF, 0x7F, 0xE0, 0x83, 0x21, 0x04, 0, 0}),
                {0xFFFFFF, 0x00FF00, 0x080808}},
        RgbCase{"BitfieldsEightEightEightAsBiRgb",
                DibBytes(2, 1, 32, BI_BITFIELDS).Masks(0xFF0000, 0x00FF00, 0x0000FF)
                    .Data({0x30, 0x20, 0x10, 0xFF, 0x01, 0x02, 0x03, 0x77}),
                {0x102030, 0x030201}},
        RgbCase{"BitfieldsTopDown",
                DibBytes(1, -2, 16, BI_BITFIELDS).Masks(0xF800, 0x07E0, 0x001F).Data({0x00, 0xF8, 0, 0, 0x1F, 0, 0, 0}),
                {0xFF0000,  //
                 0x0000FF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiDibTest, WithoutInitTheBitmapIsBlack) {
    DibBytes dib(2, 2, 8);
    dib.Colors({A}).Data({0, 0, 0, 0, 0, 0, 0, 0});
    // The data are all index 0, which the table maps to A, so a conversion that ran without
    // CBM_INIT would show A instead of black.
    EXPECT_EQ(Take(Create(dib, 0)), (Pixels{K, K, K, K}));
}

// ---- Data that end early -----------------------------------------------------------

TEST_F(GdiDibTest, RgbDataInAShortGlobalBlockReadAsZeroBeyondItsEnd) {
    // 8-bit rows of 4 bytes, 3 rows, but the block holds a row and a half.
    DibBytes dib(4, 3, 8);
    dib.Colors({A, B, C});
    Bytes info = dib.Info();
    // The six bytes fill the bottom row and half of the middle one. What is missing counts as
    // index 0 and still goes through the colour table, so those pixels are A and not black.
    const uint8_t* bits = InGlobalBlock({1, 1, 1, 1, 2, 2});
    HBITMAP bitmap = CreateDIBitmap(screen, &dib.header, CBM_INIT, bits,
                                    reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    EXPECT_EQ(Take(bitmap), (Pixels{A, A, A, A,  //
                                    C, C, A, A,  //
                                    B, B, B, B}));

    // A 24-bit pixel cut after its blue byte keeps that blue.
    DibBytes wide(2, 1, 24);
    // Two 24-bit pixels take 6 bytes and the row is padded to 8, but the block ends after 4. The
    // second pixel has its blue 0x40, while green and red read as 0.
    bits = InGlobalBlock({0x30, 0x20, 0x10, 0x40});
    // At 24 bits there is no colour table to look up, so the info pointer may be null here.
    bitmap = CreateDIBitmap(screen, &wide.header, CBM_INIT, bits, nullptr, DIB_RGB_COLORS);
    EXPECT_EQ(Take(bitmap), (Pixels{0x102030, 0x000040}));

    // Whole 24-bit pixels up to the block's last byte: none is read past it.
    DibBytes three(3, 1, 24);
    // The third pixel is bytes 6 to 8, the last of the block. Loading it as a 4-byte word would
    // touch byte 9, beyond the end.
    bits = InGlobalBlock({1, 2, 3, 4, 5, 6, 7, 8, 9});
    bitmap = CreateDIBitmap(screen, &three.header, CBM_INIT, bits, nullptr, DIB_RGB_COLORS);
    EXPECT_EQ(Take(bitmap), (Pixels{0x030201, 0x060504, 0x090807}));
    FreeBlocks();
}

TEST_F(GdiDibTest, ColourTableCutByItsBlockEndsInBlack) {
    DibBytes dib(3, 1, 8);
    dib.Colors({A, B, C}).Data({0, 1, 2, 0});
    Bytes info = dib.Info();
    // biClrUsed in the header still says 3, so the size of the block has to win over the count in
    // the header.
    info.erase(info.end() - 4, info.end());  // the block ends before the third entry
    auto* table = reinterpret_cast<const BITMAPINFO*>(InGlobalBlock(info));
    HBITMAP bitmap = CreateDIBitmap(screen, &table->bmiHeader, CBM_INIT, dib.bits.data(), table,
                                    DIB_RGB_COLORS);
    EXPECT_EQ(Take(bitmap), (Pixels{A, B, K}));

    // The header alone fills its block: no entry at all, not one read past it.
    info.resize(40);
    // Only the 40 header bytes are left, still claiming three colours. Index 0 has no entry now
    // either, hence black for all three pixels.
    table = reinterpret_cast<const BITMAPINFO*>(InGlobalBlock(info));
    bitmap = CreateDIBitmap(screen, &table->bmiHeader, CBM_INIT, dib.bits.data(), table, DIB_RGB_COLORS);
    EXPECT_EQ(Take(bitmap), (Pixels{K, K, K}));
    FreeBlocks();
}

// ---- RLE -----------------------------------------------------------------------

struct RleCase {
    const char* name;
    DibBytes dib;
    Pixels expected;
};

class RleStreams : public GdiDibTest, public ::testing::WithParamInterface<RleCase> {};

// Pixels the stream never reaches are expected as entry 0 of the table, which is A, while K stands
// for an index without an entry.
TEST_P(RleStreams, ExpandWithinTheBitmap) {
    const RleCase& c = GetParam();
    HBITMAP bitmap = Create(c.dib);
    ASSERT_NE(bitmap, 0);
    EXPECT_EQ(Take(bitmap), c.expected);
}

// Data sets biSizeImage to the stream's length. The table has four entries, so indices from 4 up
// are out of range.
DibBytes Rle8(Bytes data, int32_t width = 4, int32_t height = 3) {
    return DibBytes(width, height, 8, BI_RLE8).Colors({A, B, C, D}).Data(std::move(data));
}
// The default width of 5 is odd, so a full row ends on the high nibble of a byte.
DibBytes Rle4(Bytes data, int32_t width = 5, int32_t height = 2) {
    return DibBytes(width, height, 4, BI_RLE4).Colors({A, B, C, D}).Data(std::move(data));
}

// Rle8Delta traced: 1,1 puts B at column 0 of the bottom row; 0,2,1,1 moves one right and one up,
// from column 1 to column 2 of the next row; 2,3 puts D D there; 0,1 ends. In
// Rle4AbsoluteOddBytesArePadded five pixels need three bytes, 12 31 20, so the EE is skipped as
// padding. Three pixels need two bytes, as in the case after it, and the next step follows at
// once.
INSTANTIATE_TEST_SUITE_P(
    Gdi, RleStreams,
    ::testing::Values(
        RleCase{"Rle8RunsAndEndOfLine", Rle8({3, 1, 0, 0, 2, 2, 0, 1}),
                {A, A, A, A,  //
                 C, C, A, A,  //
                 B, B, B, A}},
        RleCase{"Rle8Delta", Rle8({1, 1, 0, 2, 1, 1, 2, 3, 0, 1}),
                {A, A, A, A,  //
                 A, A, D, D,  //
                 B, A, A, A}},
        RleCase{"Rle8AbsoluteOddCountIsPadded", Rle8({0, 3, 1, 2, 3, 0xEE, 1, 1, 0, 1}),
                {A, A, A, A,  //
                 A, A, A, A,  //
                 B, C, D, B}},
        RleCase{"Rle8AbsoluteEvenCountHasNoPad", Rle8({0, 4, 3, 2, 1, 0, 0, 0, 1, 3, 0, 1}),
                {A, A, A, A,  //
                 D, A, A, A,  //
                 D, C, B, A}},
        RleCase{"Rle8EndOfBitmapStopsReading", Rle8({1, 1, 0, 1, 3, 2}),
                {A, A, A, A,  //
                 A, A, A, A,  //
                 B, A, A, A}},
        RleCase{"Rle4RunAlternatesNibbles", Rle4({5, 0x12, 0, 1}),
                {A, A, A, A, A,  //
                 B, C, B, C, B}},
        RleCase{"Rle4AbsoluteOddBytesArePadded", Rle4({0, 5, 0x12, 0x31, 0x20, 0xEE, 0, 0, 2, 0x33, 0, 1}),
                {D, D, A, A, A,  //
                 B, C, D, B, C}},
        RleCase{"Rle4AbsoluteEvenBytesHaveNoPad", Rle4({0, 3, 0x31, 0x2F, 1, 0x10, 0, 1}),
                {A, A, A, A, A,  //
                 D, B, C, B, A}},
        RleCase{"Rle4Delta", Rle4({0, 2, 2, 1, 1, 0x30, 0, 1}),
                {A, A, D, A, A,  //
                 A, A, A, A, A}}),
    [](const auto& info) { return std::string(info.param.name); });

// Damaged streams: each ends inside the bitmap and the data, with what it
// wrote up to the damage.
INSTANTIATE_TEST_SUITE_P(
    GdiDamaged, RleStreams,
    ::testing::Values(
        RleCase{"RunPastRowEndIsDroppedNotWrapped", Rle8({6, 1, 2, 2, 0, 0, 1, 3, 0, 1}, 4, 2),
                {D, A, A, A,  //
                 B, B, B, B}},
        RleCase{"AbsolutePastRowEndIsDropped", Rle8({0, 6, 1, 1, 1, 1, 1, 1, 0, 1}, 4, 1),
                {B, B, B, B}},
        RleCase{"Rle4RunPastRowEndIsDropped", Rle4({9, 0x12, 0, 1}, 3, 1), {B, C, B}},
        RleCase{"DeltaPastTheTopEnds", Rle8({0, 2, 0, 5, 1, 1}, 4, 1), {A, A, A, A}},
        RleCase{"DeltaFarRightIsHeldAtRowEnd", Rle8({0, 2, 255, 0, 2, 1, 0, 0, 1, 2}, 2, 2),
                {C, A,  //
                 A, A}},
        RleCase{"EndOfLinePastTheTopEnds", Rle8({1, 1, 0, 0, 1, 2}, 4, 1), {B, A, A, A}},
        RleCase{"TruncatedDelta", Rle8({1, 1, 0, 2, 1}, 4, 1), {B, A, A, A}},
        RleCase{"TruncatedAbsoluteWritesWhatIsThere", Rle8({0, 8, 1, 1}, 4, 1), {B, B, A, A}},
        RleCase{"Rle4TruncatedAbsolute", Rle4({0, 7, 0x12}, 5, 1), {B, C, A, A, A}},
        RleCase{"OddTrailingByte", Rle8({1, 1, 5}, 4, 1), {B, A, A, A}},
        RleCase{"MissingPadByteAtTheEnd", Rle8({0, 3, 1, 2, 3}, 4, 1), {B, C, D, A}},
        RleCase{"NoEndMarker", Rle8({2, 3}, 4, 1), {D, D, A, A}},
        RleCase{"SizeImageShorterThanTheData", Rle8({2, 1, 2, 2, 0, 1}, 4, 1).SizeImage(2), {B, B, A, A}},
        RleCase{"IndexBeyondTableIsBlack", Rle8({1, 9, 0, 1}, 2, 1), {K, A}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiDibTest, RleReadsNoFurtherThanItsGlobalBlock) {
    // biSizeImage claims far more than the block holds; the last run's value
    // byte is the block's last byte.
    DibBytes dib(4, 1, 8, BI_RLE8);
    dib.Colors({A, B}).SizeImage(100000);
    Bytes info = dib.Info();
    // An absolute run of three whose padding byte would lie just past the block. The run must be
    // written in full and the padding not looked at.
    const uint8_t* bits = InGlobalBlock({0, 3, 1, 1, 1});
    HBITMAP bitmap = CreateDIBitmap(screen, &dib.header, CBM_INIT, bits,
                                    reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    EXPECT_EQ(Take(bitmap), (Pixels{B, B, B, A}));
    // A run of three, then half of a two-byte step: the lone 0 must not lead to a read of its
    // missing partner.
    bits = InGlobalBlock({3, 1, 0});
    bitmap = CreateDIBitmap(screen, &dib.header, CBM_INIT, bits,
                            reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
    EXPECT_EQ(Take(bitmap), (Pixels{B, B, B, A}));
    FreeBlocks();
}

// Cuts the stream at each length from nothing to whole, so the end of the data falls inside runs,
// escapes and their operands in turn.
TEST_F(GdiDibTest, EveryCutOfAnRleStreamStaysInBounds) {
    const Bytes full = {0, 5, 1, 2, 3, 1, 2, 0, 2, 0, 2, 1, 3, 0, 0, 0, 2, 4, 1, 0, 0, 0, 4, 0, 1};
    DibBytes dib(6, 4, 8, BI_RLE8);
    dib.Colors({A, B, C, D});
    Bytes info = dib.Info();
    for (size_t n = 0; n <= full.size(); ++n) {
        // Claims 64 bytes more than the block holds, so that biSizeImage can't be what stops the
        // reading.
        dib.SizeImage(static_cast<DWORD>(n + 64));
        const uint8_t* bits = InGlobalBlock(Bytes(full.begin(), full.begin() + n));
        // With no bytes at all the data pointer is null although CBM_INIT is set; a bitmap of full
        // size is expected even then.
        HBITMAP bitmap = CreateDIBitmap(screen, &dib.header, CBM_INIT, n ? bits : nullptr,
                                        reinterpret_cast<const BITMAPINFO*>(info.data()),
                                        DIB_RGB_COLORS);
        // The size 6 * 4 shows that a bitmap was made, since Take returns no pixels for a failed
        // one. Its colours are not compared here.
        EXPECT_EQ(Take(bitmap).size(), 24u) << "cut at " << n;
    }
    FreeBlocks();
}

// The expansion done the slow way, one pixel at a time by the rules at the
// top of gdi_dib.cpp: the yardstick for the stored-in-blocks expansion on
// streams of every kind of step, rows wide and narrow, cut anywhere.
Pixels ExpandRleOnePixelAtATime(const Bytes& d, bool rle4, int64_t w, int64_t h,
                                const std::vector<uint32_t>& table) {
    // An index past the table gives black, so the table may be shorter than 16 or 256 entries.
    auto color = [&](uint32_t i) { return i < table.size() ? table[i] : K; };
    // Starts with entry 0 everywhere, which is what skipped and never reached pixels keep.
    Pixels out(static_cast<size_t>(w * h), color(0));
    int64_t x = 0;
    int64_t y = 0;
    auto put = [&](uint32_t index) {
        // y counts up from the bottom while out starts at the top. With w 15 and h 4, the pixel x
        // 2, y 0 lands at 3 * 15 + 2 = 47. Only x is tested here, so the main loop must stop as
        // soon as y reaches h, or the index would go negative.
        if (x < w) out[static_cast<size_t>((h - 1 - y) * w + x)] = color(index);
        ++x;
    };
    // k is the pixel's number within its run: even ones take the high nibble, odd ones the low. A
    // run of 5 with 0x12 therefore gives 1 2 1 2 1. In RLE8 the byte is the index itself.
    auto nibble = [&](uint32_t byte, uint32_t k) { return rle4 ? ((k & 1) ? byte & 15 : byte >> 4) : byte; };
    size_t i = 0;
    // A step is at least two bytes, so a single byte left at the end is ignored.
    while (i + 2 <= d.size()) {
        const uint32_t c = d[i];
        const uint32_t v = d[i + 1];
        i += 2;
        if (c > 0) {
            for (uint32_t k = 0; k < c; ++k) put(nibble(v, k));
            // The surplus of a run is dropped, not carried to the next row. With x held at w, put
            // writes nothing more until an end of line sets x back to 0.
            x = std::min(x, w);
        } else if (v == 0) {
            x = 0;
            // Leaving here keeps put from ever seeing a y outside the picture.
            if (++y >= h) break;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            // A delta without both of its operands ends the stream before the position changes.
            if (i + 2 > d.size()) break;
            // A move to the right stops at the row's end: from 0 by 255 in a width of 2 gives 2,
            // not a column in a later row. y is not held, but going past the top ends the stream
            // before the next put.
            x = std::min<int64_t>(x + d[i], w);
            y += d[i + 1];
            i += 2;
            if (y >= h) break;
        } else {
            // Data bytes of the run without padding: 5 pixels take 3 bytes in RLE4 and 5 in RLE8.
            const size_t bytes = rle4 ? (v + 1) / 2 : v;
            // Tests the data's end for each pixel, so a run cut short still draws what is there;
            // the check after the loop then ends the stream.
            for (uint32_t k = 0; k < v && i + (rle4 ? k / 2 : k) < d.size(); ++k)
                put(nibble(d[i + (rle4 ? k / 2 : k)], k));
            x = std::min(x, w);
            if (i + bytes > d.size()) break;
            i += bytes;
            // Absolute data are padded to an even length, which keeps the steps at even offsets. A
            // missing padding byte at the very end is no error.
            if ((bytes & 1) && i < d.size()) ++i;
        }
    }
    return out;
}

struct RleShape {
    bool rle4;
    int32_t width;
    int32_t height;
};

class RleAgainstOnePixelAtATime : public GdiDibTest, public ::testing::WithParamInterface<RleShape> {};

TEST_P(RleAgainstOnePixelAtATime, GivesTheSamePixels) {
    const RleShape shape = GetParam();
    // Entry 0 is not black, and indices 5.. have no entry.
    const std::vector<uint32_t> table = {A, B, C, D, 0x0F0E0D};
    DibBytes dib(shape.width, shape.height, shape.rle4 ? 4 : 8, shape.rle4 ? BI_RLE4 : BI_RLE8);
    dib.Colors(table);
    Bytes info = dib.Info();
    // The seed comes from the shape alone, so a shape meets the same streams in each run of the
    // test, and the stream number in a failure message is enough to find it again.
    std::mt19937 random(static_cast<uint32_t>(shape.width * 131 + shape.height * 7 + shape.rle4));
    // The result is cut to a byte: it stays below n for any n, but is 255 at most. That makes it
    // fit a delta's operand even where the picture is 300 wide.
    auto below = [&](uint32_t n) { return static_cast<uint8_t>(random() % n); };
    // In RLE8 this gives 0 to 6, where 5 and 6 have no colour. In RLE4 the byte holds two indices
    // from 0 to 15, so missing entries are more common there.
    auto index = [&] { return static_cast<uint8_t>(shape.rle4 ? below(256) : below(7)); };
    for (int stream = 0; stream < 60; ++stream) {
        Bytes d;
        const int steps = 1 + below(40);
        for (int s = 0; s < steps; ++s) {
            const uint32_t kind = below(20);
            if (kind < 9) {  // encoded run, short mostly, sometimes past any row end
                // The count is never 0, since a 0 here would turn the pair into an escape.
                d.push_back(kind == 0 ? 1 + below(255) : 1 + below(20));
                d.push_back(index());
            } else if (kind < 15) {  // absolute run
                // Absolute counts begin at 3 because 0, 1 and 2 after a zero byte mean end of
                // line, end of bitmap and delta.
                const uint32_t n = kind == 9 ? 3 + below(253) : 3 + below(24);
                d.push_back(0);
                d.push_back(static_cast<uint8_t>(n));
                const uint32_t bytes = shape.rle4 ? (n + 1) / 2 : n;
                // The padding byte is random like the rest, so an expansion that drew it or took
                // it for a step would be likely to differ. For 5 pixels in RLE4 this writes 3
                // bytes and 1 of padding.
                for (uint32_t b = 0; b < bytes + (bytes & 1); ++b) d.push_back(index());
            } else if (kind < 17) {
                d.insert(d.end(), {0, 0});
            } else if (kind < 19) {
                // Goes up to width + 3 to the right, where the byte allows it, so some moves pass
                // the row's end; 0 to 2 rows up lets several of them pass the top.
                d.insert(d.end(), {0, 2, below(shape.width + 4), below(3)});
            } else if (below(4) == 0) {
                // One step in 80 on average: an end of bitmap hides all that follows it, so
                // frequent ones would leave little of the stream tested.
                d.insert(d.end(), {0, 1});
            }
        }
        // Cuts every third stream at a random place, possibly down to nothing, without regard to
        // where its steps begin.
        if (stream % 3 == 0 && !d.empty()) d.resize(below(static_cast<uint32_t>(d.size())));
        dib.SizeImage(static_cast<DWORD>(d.size()));
        // Exactly the stream's bytes in a block of their own, so a read past
        // them is caught under the address sanitizer.
        std::unique_ptr<uint8_t[]> bits(new uint8_t[d.size() + !d.size()]);
        std::copy(d.begin(), d.end(), bits.get());
        // This memory comes from new, not GlobalAlloc, so here biSizeImage is what tells the
        // conversion where the data end.
        HBITMAP bitmap = CreateDIBitmap(screen, &dib.header, CBM_INIT, bits.get(),
                                        reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS);
        ASSERT_EQ(Take(bitmap), ExpandRleOnePixelAtATime(d, shape.rle4, shape.width, shape.height, table))
            << "stream " << stream << " of " << d.size() << " bytes";
    }
}

// Widths lie on and beside 16, where stepping in blocks meets the row's end differently, and at 1,
// where nearly every run is too long. 300 and 301 exceed the longest single run of 255, so those
// rows take several steps to fill.
INSTANTIATE_TEST_SUITE_P(Gdi, RleAgainstOnePixelAtATime,
                         ::testing::Values(RleShape{false, 1, 3}, RleShape{false, 15, 4}, RleShape{false, 16, 4},
                                           RleShape{false, 37, 5}, RleShape{false, 300, 2},
                                           RleShape{true, 1, 3}, RleShape{true, 15, 4}, RleShape{true, 17, 4},
                                           RleShape{true, 36, 5}, RleShape{true, 301, 2}),
                         [](const auto& info) {
                             // Test names must be unique within the suite and leave out the
                             // height, so two shapes of one kind need different widths.
                             return std::string(info.param.rle4 ? "Rle4" : "Rle8") + "Width" +
                                    std::to_string(info.param.width);
                         });

// ---- Refusals and faults ---------------------------------------------------------

struct RefusedCase {
    const char* name;
    DibBytes dib;
    UINT usage = DIB_RGB_COLORS;  // another usage refuses the call, not the picture
};

class RefusedHeaders : public GdiDibTest, public ::testing::WithParamInterface<RefusedCase> {};

// LiveBytes is compared around the calls, so a refusal that comes after memory was charged has to
// give it back.
TEST_P(RefusedHeaders, GiveNoBitmapAndHoldNothing) {
    const RefusedCase& c = GetParam();
    Bytes info = c.dib.Info();
    // Real data are supplied so that a null pointer can't be the reason for the refusal.
    Bytes bits(64);
    uint64_t bytesBefore = platform::LiveBytes();
    // DibConvertible is not told the usage. For PaletteColours it must therefore say yes to the
    // picture, while CreateDIBitmap still returns 0 because of the usage.
    EXPECT_EQ(platform::DibConvertible(&c.dib.header, reinterpret_cast<const BITMAPINFO*>(info.data())),
              c.usage != DIB_RGB_COLORS)
        << "the layer's check and its conversion agree";
    EXPECT_EQ(CreateDIBitmap(screen, &c.dib.header, CBM_INIT, bits.data(),
                             reinterpret_cast<const BITMAPINFO*>(info.data()), c.usage),
              0);
    EXPECT_EQ(platform::LiveBytes(), bytesBefore);
}

// An otherwise good 8-bit picture, so the claimed header size is the sole ground for refusing it.
DibBytes WithHeaderSize(DWORD size) {
    DibBytes d(2, 2, 8);
    d.header.biSize = size;
    return d;
}

// Overlapping masks share a bit: 0xF800 and 0x0FE0 both have 0x0800. A height of -2^31 has no
// positive counterpart in 32 bits, so it can't simply be negated. OverTheCeiling would need 200000
// * 200000 * 4 = 160,000,000,000 bytes, and LargestDimensions 2^64 - 2^33, so sizes must be worked
// out in a type wide enough not to wrap to something small.
INSTANTIATE_TEST_SUITE_P(
    Gdi, RefusedHeaders,
    ::testing::Values(RefusedCase{"CoreHeaderSize", WithHeaderSize(12)},
                      RefusedCase{"LongerHeaderSize", WithHeaderSize(108)},
                      RefusedCase{"TwoBits", DibBytes(2, 2, 2)},
                      RefusedCase{"ZeroBits", DibBytes(2, 2, 0)},
                      RefusedCase{"Rle8AtFourBits", DibBytes(2, 2, 4, BI_RLE8)},
                      RefusedCase{"Rle4AtEightBits", DibBytes(2, 2, 8, BI_RLE4)},
                      RefusedCase{"BitfieldsEmptyMask", DibBytes(2, 2, 16, BI_BITFIELDS).Masks(0xF800, 0, 0x1F)},
                      RefusedCase{"BitfieldsOverlapping", DibBytes(2, 2, 16, BI_BITFIELDS).Masks(0xF800, 0x0FE0, 0x1F)},
                      RefusedCase{"BitfieldsNotContiguous", DibBytes(2, 2, 32, BI_BITFIELDS).Masks(0xFF00FF, 0xFF00, 0)},
                      RefusedCase{"BitfieldsBeyondSixteenBits",
                                  DibBytes(2, 2, 16, BI_BITFIELDS).Masks(0x1F0000, 0x07E0, 0x1F)},
                      RefusedCase{"BitfieldsAtTwentyFourBits",
                                  DibBytes(2, 2, 24, BI_BITFIELDS).Masks(0xFF0000, 0xFF00, 0xFF)},
                      RefusedCase{"HeightMinus2To31", DibBytes(2, INT32_MIN, 8)},
                      RefusedCase{"ZeroWidth", DibBytes(0, 2, 8)},
                      RefusedCase{"NegativeWidth", DibBytes(-2, 2, 8)},
                      RefusedCase{"ZeroHeight", DibBytes(2, 0, 8)},
                      RefusedCase{"TopDownRle", DibBytes(2, -2, 8, BI_RLE8)},
                      RefusedCase{"OverTheCeiling", DibBytes(200000, 200000, 24)},
                      RefusedCase{"LargestDimensions", DibBytes(INT32_MAX, INT32_MIN, 32)},
                      RefusedCase{"PaletteColours", DibBytes(2, 2, 8), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiDibTest, BitfieldMasksCutByTheirBlockAreRefused) {
    // The header alone in its global block: the masks would lie beyond it.
    DibBytes dib(1, 1, 16, BI_BITFIELDS);
    // Masks was not called, so Info returns just the 40 header bytes and the block ends where the
    // masks should begin.
    const auto* info = reinterpret_cast<const BITMAPINFO*>(InGlobalBlock(dib.Info()));
    Bytes bits(4, 0xFF);
    EXPECT_FALSE(platform::DibConvertible(&info->bmiHeader, info));
    EXPECT_EQ(CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, bits.data(), info, DIB_RGB_COLORS), 0);
    FreeBlocks();
}

TEST_F(GdiDibTest, BitmapIsChargedToTheCeilingsUntilDeleted) {
    platform::MemoryLimits saved = platform::GetMemoryLimits();
    uint64_t before = platform::LiveBytes();
    DibBytes dib(5, 3, 24);
    HBITMAP bitmap = Create(dib);
    ASSERT_NE(bitmap, 0);
    // The charge is for the converted pixels at 4 bytes each, 60 here, whatever the depth of the
    // source.
    EXPECT_EQ(platform::LiveBytes(), before + 5 * 3 * 4);

    platform::SetMemoryLimits({64, saved.maxTotal});  // one bitmap of 60 bytes fits, 64 too
    // 5 * 4 * 4 = 80 bytes is over the limit of 64, while the 4 by 4 bitmap below takes exactly 64
    // and passes. The first bitmap's 60 bytes are still held, which shows that this limit applies
    // to a single bitmap and not to the sum.
    EXPECT_EQ(Create(DibBytes(5, 4, 24)), 0);
    HBITMAP fits = Create(DibBytes(4, 4, 24));
    EXPECT_NE(fits, 0);
    DeleteObject(fits);
    // Puts the old limits back before the test ends, so that later tests don't inherit the small
    // one.
    platform::SetMemoryLimits(saved);

    DeleteObject(bitmap);
    EXPECT_EQ(platform::LiveBytes(), before);
}

TEST_F(GdiDibTest, InjectedFaultsFailOneCreationEach) {
    DibBytes dib(2, 2, 8);
    dib.Colors({A}).Data(Bytes(8));
    // Counts creations from this call on: the first succeeds, the second fails, and the third
    // succeeds again without the fault being reset.
    platform::FailNthGdiCreation(2);
    HBITMAP first = Create(dib);
    EXPECT_NE(first, 0);
    // The handle is refused after the pixels' memory was taken: it goes back.
    const uint64_t held = platform::LiveBytes();
    EXPECT_EQ(Create(dib), 0);
    EXPECT_EQ(platform::LiveBytes(), held);
    HBITMAP third = Create(dib);
    EXPECT_NE(third, 0);
    DeleteObject(first);
    DeleteObject(third);

    LOGPALETTE log{0x300, 1, {{1, 2, 3, 0}}};
    // Palettes count as creations too, so the same fault applies to CreatePalette.
    platform::FailNthGdiCreation(1);
    EXPECT_EQ(CreatePalette(&log), 0);
    HPALETTE palette = CreatePalette(&log);
    EXPECT_NE(palette, 0);
    DeleteObject(palette);

    // A call refused before its handle (a bad argument, a bitmap over the
    // ceiling) is no creation: the fault waits for the next one that is.
    const platform::MemoryLimits saved = platform::GetMemoryLimits();
    platform::FailNthGdiCreation(1);
    EXPECT_EQ(CreatePalette(nullptr), 0);
    // The 2 by 2 bitmap needs 16 bytes and the limit is 8, so the next Create fails on the ceiling
    // and leaves the fault armed.
    platform::SetMemoryLimits({8, saved.maxTotal});
    EXPECT_EQ(Create(dib), 0);
    platform::SetMemoryLimits(saved);
    // The same call returns 0 again, but now because of the fault: the limits are back, and this
    // is the first creation to get as far as a handle. The one after it succeeds.
    EXPECT_EQ(Create(dib), 0);
    HBITMAP after = Create(dib);
    EXPECT_NE(after, 0);
    DeleteObject(after);
}

}  // namespace
