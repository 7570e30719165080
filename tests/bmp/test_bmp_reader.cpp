// SPDX-License-Identifier: MIT
// BMP and DIB files into the packed DIB, as they stand.
#include <cstring>

#include "bmp/bmp_builder.h"
#include "bmp/bmp.h"
#include "dib/dib.h"
#include "platform/testing.h"
#include "shell/shell.h"

namespace {

using testsupport::BmpBytes;
using testsupport::Bytes;
using testsupport::ShowTest;
using testsupport::WriteFile;

class BmpReader : public ShowTest {
protected:
    int16_t Load(const Bytes& file, const std::string& name = "pic.bmp") {
        SetCurrentFileName(WriteFile(name, file));
        return RunLoader(LoadBmp, 0);
    }
    // The packed DIB's bytes, header included.
    Bytes Packed() {
        return testsupport::GlobalBlockBytes(Show.CurrentImage.packedDib);
    }
    BITMAPINFOHEADER Info() {
        return testsupport::CurrentDibInfo();
    }
    // The device bitmap's pixel at x, y from the top; a marker when there is none.
    uint32_t Shown(int x, int y) {
        int w = 0, h = 0;
        const uint32_t* p = platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &w, &h);
        if (!p || x >= w || y >= h) return 0xDEADBEEF;
        return p[static_cast<size_t>(y) * w + x];
    }
    bool Empty() {
        return !Show.CurrentImage.headerBlock && !Show.CurrentImage.packedDib && !Show.CurrentImage.palette &&
               !Show.CurrentImage.deviceBitmap && !Show.CurrentImage.imagePresent;
    }
};

// A 4 x 2 picture at 8 bits with 2 colours; rows of 4 bytes, bottom row first.
const Bytes PIXELS_4X2 = {1, 0, 1, 0, 0, 1, 0, 1};

TEST_F(BmpReader, ABareDibIsReadFromItsFirstByte) {
    ASSERT_EQ(Load(BmpBytes().info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes), 1);
    Bytes packed = Packed();
    ASSERT_EQ(packed.size(), 40u + 8 + 8);
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), PIXELS_4X2);
    EXPECT_EQ(packed[40 + 4 + 2], 5) << "entry 1's red";
    EXPECT_NE(Show.CurrentImage.headerBlock, Show.CurrentImage.packedDib) << "always a separate block";
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
    EXPECT_NE(Show.CurrentImage.palette, 0);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
}

TEST_F(BmpReader, TheFileHeaderPlacesThePixelData) {
    // bfOffBits 0: no seek, the pixels follow the colour table.
    ASSERT_EQ(Load(BmpBytes().fileHeader(0).info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes), 1);
    Bytes packed = Packed();
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), PIXELS_4X2);
    // A gap of 6 bytes behind the colour table is honoured.
    ASSERT_EQ(Load(BmpBytes().fileHeader(14 + 40 + 8 + 6).info(4, 2, 8, 0, 2).colors(2).fill(6, 0xEE)
                       .raw(PIXELS_4X2).bytes),
              1);
    packed = Packed();
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), PIXELS_4X2);
}

TEST_F(BmpReader, AnOs2CoreHeaderIsWidenedToTheWindowsForm) {
    Bytes pixels = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    // The 40 bytes read for the header must be there: pad the tiny file.
    ASSERT_EQ(Load(BmpBytes().fileHeader(14 + 12 + 6).core(3, 2, 1).colors(2, false).raw(pixels).fill(30, 0)
                       .bytes),
              1);
    BITMAPINFOHEADER info = Info();
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, 3);
    EXPECT_EQ(info.biHeight, 2);
    EXPECT_EQ(info.biClrUsed, 2u);
    EXPECT_EQ(info.biClrImportant, 2u);
    Bytes packed = Packed();
    const Bytes table = {0, 1, 2, 0, 3, 4, 5, 0};
    EXPECT_EQ(Bytes(packed.begin() + 40, packed.begin() + 48), table) << "triples widened to quads";
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.begin() + 56), pixels);
    WORD entries = 0;
    GetObject(Show.CurrentImage.palette, sizeof entries, &entries);
    EXPECT_EQ(entries, 2);
}

TEST_F(BmpReader, PalettesByBitCount) {
    // 24-bit without a table: the 256-entry default; with biClrUsed 16: its own table.
    ASSERT_EQ(Load(BmpBytes().info(1, 1, 24).fill(4, 9).bytes), 1);
    WORD entries = 0;
    GetObject(Show.CurrentImage.palette, sizeof entries, &entries);
    EXPECT_EQ(entries, 256);
    ASSERT_EQ(Load(BmpBytes().info(1, 1, 24, 0, 16).colors(16).fill(4, 9).bytes), 1);
    GetObject(Show.CurrentImage.palette, sizeof entries, &entries);
    EXPECT_EQ(entries, 16);
    EXPECT_EQ(Packed().size(), 40u + 64 + 4);
}

TEST_F(BmpReader, SixteenAndThirtyTwoBitsWithoutATableShowWithoutAPalette) {
    // One pixel each of 5-5-5 (red 31, green 16, blue 1) and blue, green,
    // red, unused.
    struct Case {
        uint16_t bits;
        Bytes pixels;
        uint32_t shown;
    };
    for (const Case& c : {Case{16, {0x01, 0x7E, 0, 0}, 0xFF8408}, Case{32, {0x30, 0x20, 0x10, 0xAA}, 0x102030}}) {
        ASSERT_EQ(Load(BmpBytes().fileHeader(0).info(1, 1, c.bits).raw(c.pixels).bytes), 1) << c.bits;
        EXPECT_EQ(Show.CurrentImage.palette, 0);
        EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
        EXPECT_EQ(Packed().size(), 44u);
        EXPECT_EQ(Shown(0, 0), c.shown) << c.bits;
    }
}

TEST_F(BmpReader, LongerHeadersAreReadAsTheirFirstFortyBytes) {
    // The same 8-bit picture behind a 40-, 108- and 124-byte header, bare and
    // with a file header; table and pixels follow the header's own size, and
    // a profile behind the table is skipped by bfOffBits.
    const Bytes plain = BmpBytes().info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes;
    ASSERT_EQ(Load(plain), 1);
    const Bytes expected = Packed();
    // 52 and 56 bytes end with the masks, 64 and 16 are OS/2 2.x's full and
    // short forms of the same fields.
    ASSERT_EQ(Load(BmpBytes().info(4, 2, 8).colors(256).raw(PIXELS_4X2).bytes), 1);
    const Bytes fullTable = Packed();
    ASSERT_EQ(Load(BmpBytes().longInfo(16, 4, 2, 8, BI_RGB).colors(256).raw(PIXELS_4X2).bytes), 1);
    EXPECT_EQ(Packed(), fullTable) << "a short OS/2 2.x header: no colour count, so the full table";
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
    for (uint32_t size : {52u, 56u, 64u, 108u, 124u}) {
        ASSERT_EQ(Load(BmpBytes().longInfo(size, 4, 2, 8, BI_RGB, 2).colors(2).raw(PIXELS_4X2).bytes), 1) << size;
        EXPECT_EQ(Packed(), expected) << size;
        EXPECT_EQ(Info().biSize, 40u);
        const Bytes profile(37, 0x5A);
        ASSERT_EQ(Load(BmpBytes().fileHeader(14 + size + 8 + 37).longInfo(size, 4, 2, 8, BI_RGB, 2).colors(2)
                           .raw(profile).raw(PIXELS_4X2).bytes),
                  1)
            << size;
        EXPECT_EQ(Packed(), expected) << size;
        EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
    }
}

TEST_F(BmpReader, BitfieldMasksGoBehindTheFortyByteHeader) {
    // 5-6-5 at 16 bits: masks behind a 40-byte header or inside a 124-byte
    // one give the same packed DIB, masks at 40..51 and pixels at 52.
    const Bytes pixels = {0x00, 0xF8, 0xE0, 0x07};  // red 31; green 63
    ASSERT_EQ(Load(BmpBytes().info(2, 1, 16, BI_BITFIELDS).masks(0xF800, 0x07E0, 0x001F).raw(pixels).bytes), 1);
    Bytes packed = Packed();
    ASSERT_EQ(packed.size(), 40u + 12 + 4);
    EXPECT_EQ(Bytes(packed.begin() + 40, packed.begin() + 44), (Bytes{0x00, 0xF8, 0, 0}));
    EXPECT_EQ(Bytes(packed.begin() + 52, packed.end()), pixels);
    EXPECT_EQ(Shown(0, 0), 0xFF0000u);
    EXPECT_EQ(Shown(1, 0), 0x00FF00u);
    EXPECT_EQ(Show.CurrentImage.palette, 0);
    ASSERT_EQ(Load(BmpBytes().fileHeader(14 + 124).longInfo(124, 2, 1, 16, BI_BITFIELDS, 0, {0xF800, 0x07E0, 0x001F, 0})
                       .raw(pixels).bytes),
              1);
    EXPECT_EQ(Packed(), packed);

    // The four-mask form behind a 40-byte header: the alpha mask is skipped
    // and the picture held as the three-mask one.
    ASSERT_EQ(Load(BmpBytes().info(2, 1, 16, 6).masks(0xF800, 0x07E0, 0x001F).raw({0, 0, 0, 0}).raw(pixels).bytes), 1);
    EXPECT_EQ(Packed(), packed);

    // A table behind the masks gives the palette; the pixels follow it.
    ASSERT_EQ(Load(BmpBytes().info(2, 1, 16, BI_BITFIELDS, 2).masks(0xF800, 0x07E0, 0x001F).colors(2).raw(pixels)
                       .bytes),
              1);
    WORD entries = 0;
    GetObject(Show.CurrentImage.palette, sizeof entries, &entries);
    EXPECT_EQ(entries, 2);
    packed = Packed();
    EXPECT_EQ(packed[52 + 4 + 2], 5) << "entry 1's red";
    EXPECT_EQ(Bytes(packed.begin() + 60, packed.end()), pixels);
    EXPECT_EQ(Shown(0, 0), 0xFF0000u);
}

TEST_F(BmpReader, MasksThatCannotBeConvertedAreNotLoaded) {
    struct Case {
        const char* what;
        uint16_t bits;
        uint32_t red, green, blue;
    };
    for (const Case& c : {Case{"empty", 16, 0xF800, 0, 0x1F}, Case{"overlapping", 16, 0xF800, 0x0FE0, 0x1F},
                          Case{"not contiguous", 32, 0xFF00FF, 0xFF00, 0}, Case{"gap", 16, 0xF400, 0x07E0, 0x1F},
                          Case{"outside 16 bits", 16, 0x1F0000, 0x07E0, 0x1F}, Case{"at 24 bits", 24, 0xFF0000, 0xFF00, 0xFF},
                          Case{"at 8 bits", 8, 0xE0, 0x1C, 0x03}}) {
        EXPECT_EQ(Load(BmpBytes().info(2, 2, c.bits, BI_BITFIELDS).masks(c.red, c.green, c.blue).fill(16, 7).bytes), 0)
            << c.what;
        EXPECT_TRUE(Empty()) << c.what;
        EXPECT_EQ(Load(BmpBytes().longInfo(124, 2, 2, c.bits, BI_BITFIELDS, 0, {c.red, c.green, c.blue, 0})
                           .fill(16, 7).bytes),
                  0)
            << c.what << " in a long header";
    }
    // Masks cut off by the end of the file are empty ones.
    EXPECT_EQ(Load(BmpBytes().info(2, 2, 16, BI_BITFIELDS).raw({0, 0xF8, 0, 0, 0xE0, 7}).bytes), 0);
    EXPECT_TRUE(Empty());
}

TEST_F(BmpReader, TopDownRowsAreTurnedAsTheyAreRead) {
    // Rows 1, 2, 3 from the top: the packed DIB is the bottom-up one.
    const Bytes rows = {1, 1, 0, 0, 2, 2, 0, 0, 3, 3, 0, 0};
    ASSERT_EQ(Load(BmpBytes().info(2, 3, 8, 0, 4).colors(4).raw({3, 3, 0, 0, 2, 2, 0, 0, 1, 1, 0, 0}).bytes), 1);
    const Bytes bottomUp = Packed();
    ASSERT_EQ(Load(BmpBytes().info(2, -3, 8, 0, 4).colors(4).raw(rows).bytes), 1);
    EXPECT_EQ(Packed(), bottomUp);
    EXPECT_EQ(Info().biHeight, 3);
    EXPECT_EQ(Shown(0, 0), 0x050403u) << "entry 1 at the top";

    // A cut file shows its top rows; the missing ones are colour 0.
    ASSERT_EQ(Load(BmpBytes().info(2, -3, 8, 0, 4).colors(4).raw({1, 1, 0, 0, 2}).bytes), 1);
    const Bytes packed = Packed();
    EXPECT_EQ(Bytes(packed.begin() + 56, packed.end()), (Bytes{0, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0}));
}

TEST_F(BmpReader, ATopDownFileWithoutPixelBytesLoadsAsItsBottomUpTwin) {
    // A bit count of 0 gives rows of no bytes: nothing to read or turn, and
    // the load is the one of the same header stored bottom up.
    const int16_t bottomUpResult = Load(BmpBytes().info(2, 3, 0, 0, 4).colors(4).fill(12, 1).bytes);
    const Bytes bottomUp = Packed();
    EXPECT_EQ(Load(BmpBytes().info(2, -3, 0, 0, 4).colors(4).fill(12, 1).bytes), bottomUpResult);
    EXPECT_EQ(Packed(), bottomUp);
}

TEST_F(BmpReader, ATallTopDownFileIsTurnedAcrossItsReadPieces) {
    // 300 rows of 400 bytes, read some 80 rows at a time, cut in the middle
    // of the fourth piece: every row that came is in its place.
    const int width = 400, height = 300, arrived = 271;
    Bytes rows;
    for (int r = 0; r < arrived; ++r) rows.insert(rows.end(), width, static_cast<uint8_t>(r));
    rows.resize(rows.size() - 150);
    ASSERT_EQ(Load(BmpBytes().fileHeader(0).info(width, -height, 8, 0, 1).colors(1).raw(rows).bytes), 1);
    const Bytes packed = Packed();
    ASSERT_EQ(packed.size(), 44u + width * height);
    for (int r = 0; r < height; ++r) {  // from the top
        const uint8_t* row = packed.data() + 44 + static_cast<size_t>(height - 1 - r) * width;
        const uint8_t want = r < arrived ? static_cast<uint8_t>(r) : 0;
        const int whole = r == arrived - 1 ? width - 150 : width;
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(row[x], x < whole ? want : 0) << "row " << r << " column " << x;
    }
}

TEST_F(BmpReader, ATopDownHeaderOfNoBitsAPixelEndsAsTheBottomUpOne) {
    // Rows of no bytes: nothing to read or turn, where a piece of rows was
    // once counted by dividing by the row's size.
    const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
    const int16_t bottomUp = Load(BmpBytes().fileHeader(0).info(126, 1, 0, 0, 2).colors(2).raw(data).bytes);
    const Bytes packed = Packed();
    EXPECT_EQ(Load(BmpBytes().fileHeader(0).info(126, -1, 0, 0, 2).colors(2).raw(data).bytes), bottomUp);
    EXPECT_EQ(Packed(), packed);
}

TEST_F(BmpReader, AShortOs2FileLoads) {
    // 1 x 1 at 24 bits: 14 + 12 + 4 = 30 bytes, fewer than the 40 of a
    // Windows header behind the file header.
    ASSERT_EQ(Load(BmpBytes().fileHeader(0).core(1, 1, 24).raw({0x30, 0x20, 0x10, 0}).bytes), 1);
    EXPECT_EQ(Shown(0, 0), 0x102030u);
    // A 1-bit one with its two-entry table: 14 + 12 + 6 + 4 = 36 bytes.
    ASSERT_EQ(Load(BmpBytes().fileHeader(0).core(2, 1, 1).colors(2, false).raw({0x40, 0, 0, 0}).bytes), 1);
    EXPECT_EQ(Shown(0, 0), 0x020100u);
    EXPECT_EQ(Shown(1, 0), 0x050403u);
    // An OS/2 header cut short is still refused.
    Bytes cut = BmpBytes().fileHeader(0).core(1, 1, 24).bytes;
    cut.resize(cut.size() - 1);
    EXPECT_EQ(Load(cut), 0);
    EXPECT_TRUE(Empty());
}

// A count beyond what the bit count can index: the table holds as many
// entries as the pixels can reach, and the pixels are at bfOffBits all the
// same, as every other decoder reads such a file.
struct ColorCountCase {
    const char* name;
    uint16_t bits;
    uint32_t clrUsed;
    uint32_t stored;  // entries the file holds
    uint32_t kept;    // entries of the header block's table
};

void PrintTo(const ColorCountCase& c, std::ostream* os) { *os << c.name; }

class BmpColorCount : public BmpReader, public ::testing::WithParamInterface<ColorCountCase> {};

TEST_P(BmpColorCount, IsClampedToWhatTheBitCountAndTheFileAllow) {
    const ColorCountCase& c = GetParam();
    const uint32_t rowBytes = (2 * c.bits + 31) / 32 * 4;
    BmpBytes file;
    file.fileHeader(14 + 40 + 4 * c.stored).info(2, 2, c.bits, 0, c.clrUsed);
    for (uint32_t i = 0; i < c.stored; ++i) testsupport::Put32(file.bytes, 0x00010203u + i);
    file.fill(2 * rowBytes, 0x01);
    ASSERT_EQ(Load(file.bytes), 1);
    EXPECT_EQ(Info().biClrUsed, c.bits <= 8 || c.kept ? c.kept : 0u);
    const Bytes block = testsupport::GlobalBlockBytes(Show.CurrentImage.headerBlock);
    ASSERT_EQ(block.size(), 40u + 4 * c.kept);
    // The pixels are the file's last bytes, not the table's rest.
    const Bytes packed = Packed();
    EXPECT_EQ(Bytes(packed.end() - 2 * rowBytes, packed.end()), Bytes(2 * rowBytes, 0x01));
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, BmpColorCount,
    ::testing::Values(ColorCountCase{"OneBit65536", 1, 65536, 2, 2}, ColorCountCase{"OneBitAllOnes", 1, 0xFFFFFFFF, 2, 2},
                      ColorCountCase{"EightBit16384Stored", 8, 16384, 16384, 256},
                      ColorCountCase{"EightBit300", 8, 300, 2, 256},
                      ColorCountCase{"TwentyFourBitAllOnesNoTable", 24, 0xFFFFFFFF, 0, 0},
                      ColorCountCase{"TwentyFourBitAllOnesThreeStored", 24, 0xFFFFFFFF, 3, 3},
                      ColorCountCase{"TwentyFourBit1000Stored", 24, 1000, 1000, 256},
                      ColorCountCase{"ThirtyTwoBitAllOnesFiveStored", 32, 0xFFFFFFFF, 5, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BmpReader, RlePixelsAreKeptAsTheyStand) {
    const Bytes rle8 = {2, 1, 0, 0, 2, 0, 0, 1};  // run of 2 x 1, end of line, run of 2 x 0, end
    ASSERT_EQ(Load(BmpBytes().info(2, 2, 8, BI_RLE8, 2, rle8.size()).colors(2).raw(rle8).bytes), 1);
    BITMAPINFOHEADER info = Info();
    EXPECT_EQ(info.biCompression, BI_RLE8);
    EXPECT_EQ(info.biSizeImage, rle8.size());
    Bytes packed = Packed();
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), rle8);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
}

TEST_F(BmpReader, ATruncatedFileLoadsWithItsMissingTopRowsZero) {
    // 40000 bytes of pixel data read in pieces of 32768 and 7232; the file
    // stops after 35000.
    Bytes pixels(35000);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(1 + i % 200);
    ASSERT_EQ(Load(BmpBytes().info(400, 100, 8).colors(256).raw(pixels).bytes), 1);
    Bytes packed = Packed();
    ASSERT_EQ(packed.size(), 40u + 1024 + 40000);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), packed.begin() + 1064));
    for (size_t i = 1064 + 35000; i < packed.size(); ++i) ASSERT_EQ(packed[i], 0) << i;
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
}

TEST_F(BmpReader, AShortColourTableStaysZero) {
    ASSERT_EQ(Load(BmpBytes().info(1, 1, 8, 0, 4).colors(1).bytes), 1);
    Bytes packed = Packed();
    for (size_t i = 44; i < packed.size(); ++i) EXPECT_EQ(packed[i], 0) << i;
}

struct RefusedCase {
    const char* what;
    Bytes file;
};

class BmpRefused : public BmpReader, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(BmpRefused, IsNotLoadedAndLeavesNothing) {
    EXPECT_EQ(Load(GetParam().file), 0);
    EXPECT_TRUE(Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BmpRefused,
    ::testing::Values(
        RefusedCase{"empty", {}}, RefusedCase{"under 14 bytes", {'B', 'M', 1, 2}},
        RefusedCase{"info header cut", BmpBytes().fileHeader(0).fill(39, 40).bytes},
        RefusedCase{"header size 60", BmpBytes().info(1, 1, 8, 0, 0, 0, 60).fill(100, 0).bytes},
        RefusedCase{"OS/2 2.x Huffman coding", BmpBytes().longInfo(64, 8, 1, 1, 3, 2).fill(100, 0).bytes},
        RefusedCase{"OS/2 2.x 24-bit runs", BmpBytes().longInfo(64, 8, 1, 24, 4).fill(100, 0).bytes},
        RefusedCase{"header of 124 bytes cut", BmpBytes().info(1, 1, 24, 0, 0, 0, 124).fill(40, 0).bytes},
        RefusedCase{"a JPEG file", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1,
                                         0, 1, 0, 0, 0xFF, 0xDB, 0, 67, 0, 8, 6, 6, 7, 6, 5, 8, 7, 7, 7, 9,
                                         9, 8, 10, 12, 20, 13, 12, 11, 11, 12, 25, 18, 19, 15}},
        RefusedCase{"width 2^31", BmpBytes().info(INT32_MIN, 1, 8).colors(256).bytes},
        RefusedCase{"width so large the size overflows", BmpBytes().info(0x7FFFFFFF, 0x7FFFFFFF, 24).bytes},
        RefusedCase{"zero width", BmpBytes().info(0, 4, 8).colors(256).bytes},
        RefusedCase{"top-down RLE8", BmpBytes().info(4, -4, 8, BI_RLE8, 0, 4).colors(256).raw({0, 1, 0, 1}).bytes},
        RefusedCase{"top-down RLE4", BmpBytes().info(4, -4, 4, BI_RLE4, 0, 4).colors(16).raw({0, 1, 0, 1}).bytes},
        RefusedCase{"height -2^31", BmpBytes().info(4, INT32_MIN, 8).colors(256).fill(16, 1).bytes},
        RefusedCase{"OS/2 negative height", BmpBytes().core(4, 0xFFFC, 24).fill(48, 1).bytes}),
    [](const auto& info) {
        std::string s = info.param.what;
        for (char& c : s)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return s;
    });

// The pixels of an uncompressed or bitfield picture are the rows its
// width, height and bit count give: a biSizeImage that leaves out the rows'
// padding, or claims far more, changes nothing. Run-length data are
// biSizeImage bytes, no more than the file holds.
struct SizeImageCase {
    const char* name;
    uint32_t compression;
    uint32_t sizeImage;
    uint32_t held;  // biSizeImage of the header block
};

void PrintTo(const SizeImageCase& c, std::ostream* os) { *os << c.name; }

class BmpSizeImage : public BmpReader, public ::testing::WithParamInterface<SizeImageCase> {};

TEST_P(BmpSizeImage, IsTheRowsOrWhatTheFileHolds) {
    const SizeImageCase& c = GetParam();
    // 3 x 2 at 8 bits: rows of 3 pixels padded to 4; as run-length data,
    // the same picture in 8 bytes and the end of the bitmap.
    const Bytes rows = {1, 0, 1, 0, 0, 1, 0, 0};
    const Bytes rle = {3, 1, 0, 0, 3, 0, 0, 1};
    const Bytes& pixels = c.compression == BI_RLE8 ? rle : rows;
    ASSERT_EQ(Load(BmpBytes().fileHeader(14 + 40 + 8).info(3, 2, 8, c.compression, 2, c.sizeImage).colors(2).raw(pixels)
                       .bytes),
              1);
    EXPECT_EQ(Info().biSizeImage, c.held);
    const Bytes packed = Packed();
    ASSERT_EQ(packed.size(), 40u + 8 + c.held);
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), Bytes(pixels.begin(), pixels.begin() + c.held));
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BmpSizeImage,
    ::testing::Values(SizeImageCase{"WithoutThePadding", BI_RGB, 6, 8}, SizeImageCase{"Huge", BI_RGB, 0x7FFFFFFF, 8},
                      SizeImageCase{"AllOnes", BI_RGB, 0xFFFFFFF0u, 8}, SizeImageCase{"Zero", BI_RGB, 0, 8},
                      SizeImageCase{"RunLengthAsStated", BI_RLE8, 8, 8},
                      SizeImageCase{"RunLengthHugeIsTheFilesRest", BI_RLE8, 0xFFFFFFF0u, 8},
                      SizeImageCase{"RunLengthShortIsKept", BI_RLE8, 6, 6}),
    [](const auto& info) { return std::string(info.param.name); });

// JPEG or PNG data (compression 4 or 5, 0 bits a pixel) is not a picture this
// program reads, and the user is told so, not that memory ran out.
TEST_F(BmpReader, JpegAndPngDataAreNotAPictureItReads) {
    for (uint32_t compression : {4u, 5u}) {
        const Bytes file = BmpBytes().fileHeader(54).info(4, 2, 0, compression, 0, 4).raw({1, 2, 3, 4}).bytes;
        SetCurrentFileName(WriteFile("f.bmp", file));
        EXPECT_EQ(RunLoader(LoadBmp, 0), 0) << compression;
        EXPECT_EQ(Show.loadFailure, LoadFailure::None) << compression;
        EXPECT_TRUE(Empty()) << compression;
    }
}

TEST_F(BmpReader, MissingFileAndOtherNamesComeHereButFail) {
    SetCurrentFileName(testsupport::ScratchDir() + "/missing.bmp");
    EXPECT_EQ(RunLoader(LoadBmp, 0), 0);
    EXPECT_TRUE(Empty());
}

TEST_F(BmpReader, EveryAllocationFailureEndsCleanly) {
    Bytes file = BmpBytes().fileHeader(0).info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes;
    std::string path = WriteFile("f.bmp", file);
    for (int n = 1; n <= 8; ++n) {
        SetCurrentFileName(path);
        platform::FailNthAllocation(n);
        int16_t result = RunLoader(LoadBmp, 0);
        platform::FailNthAllocation(0);
        // Whatever failed, the result is definite and a release gives all
        // back; a load without a picture holds nothing even before it.
        EXPECT_TRUE(result == 0 || result == 1) << n;
        if (result == 0) {
            EXPECT_EQ(Show.CurrentImage.imagePresent, 0) << n;
            EXPECT_EQ(platform::GetLiveCounts(), baseline) << n;
        }
        ReleaseCurrentImage(Show.CurrentImage);
        EXPECT_EQ(platform::GetLiveCounts(), baseline) << n;
    }
}

// The allocations of a load, in order: the file reader's buffer, the
// header block, the palette's record, the packed DIB. A refusal that leaves
// no picture is told as memory that cannot be had; an uncompressed picture
// whose pixels cannot be had is still a picture, one of run-length data is
// not.
struct AllocationCase {
    const char* name;
    int failing;
    uint32_t compression;
    int16_t result;
    bool headerBlock, palette;
};

class BmpAllocation : public BmpReader, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(BmpAllocation, RefusedIsOutOfMemory) {
    const AllocationCase& c = GetParam();
    const Bytes rle8 = {2, 1, 0, 0, 2, 0, 0, 1};
    const Bytes& pixels = c.compression == BI_RLE8 ? rle8 : PIXELS_4X2;
    SetCurrentFileName(WriteFile("f.bmp", BmpBytes().info(4, 2, 8, c.compression, 2).colors(2).raw(pixels).bytes));
    platform::FailNthAllocation(c.failing);
    EXPECT_EQ(RunLoader(LoadBmp, 0), c.result);
    platform::FailNthAllocation(0);
    if (c.result == 0) {
        EXPECT_EQ(Show.loadFailure, LoadFailure::OutOfMemory);
    }
    EXPECT_EQ(Show.CurrentImage.headerBlock != 0, c.headerBlock);
    EXPECT_EQ(Show.CurrentImage.palette != 0, c.palette);
    EXPECT_EQ(Show.CurrentImage.packedDib, 0);
    EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_EQ(Show.CurrentImage.imagePresent, c.result);
    ReleaseCurrentImage(Show.CurrentImage);
    EXPECT_EQ(platform::GetLiveCounts(), baseline);
}

INSTANTIATE_TEST_SUITE_P(Loads, BmpAllocation,
                         ::testing::Values(AllocationCase{"ReadBuffer", 1, BI_RGB, 0, false, false},
                                           AllocationCase{"HeaderBlock", 2, BI_RGB, 0, false, false},
                                           AllocationCase{"Palette", 3, BI_RGB, 0, false, false},
                                           AllocationCase{"PackedDib", 4, BI_RGB, 1, true, true},
                                           AllocationCase{"RunLengthPackedDib", 4, BI_RLE8, 0, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pixels are where bfOffBits points, wherever that is from what the
// header and table left read: behind the first buffer-full of the file, or
// back inside the colour table.
TEST_F(BmpReader, PixelsAreReadWhereverTheOffsetPoints) {
    const Bytes rle8 = {2, 1, 0, 0, 2, 0, 0, 1};
    struct Case {
        const char* what;
        uint32_t gap;  // bytes between the table and the pixels
        uint32_t compression;
        const Bytes& pixels;
    };
    for (const Case& c : {Case{"far", 40000, BI_RGB, PIXELS_4X2}, Case{"far run-length", 40000, BI_RLE8, rle8}}) {
        ASSERT_EQ(Load(BmpBytes().fileHeader(14 + 40 + 8 + c.gap).info(4, 2, 8, c.compression, 2, 0xFFFF).colors(2)
                           .fill(c.gap, 0xEE).raw(c.pixels).bytes),
                  1)
            << c.what;
        const Bytes packed = Packed();
        EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), c.pixels) << c.what;
    }
    // Pixels that begin with the table's second entry: the table is read,
    // then the reader goes back four bytes.
    ASSERT_EQ(Load(BmpBytes().fileHeader(14 + 40 + 4).info(4, 2, 8, 0, 2).colors(2).raw({9, 9, 9, 9}).bytes), 1);
    const Bytes packed = Packed();
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), (Bytes{3, 4, 5, 0, 9, 9, 9, 9}));
    EXPECT_EQ(packed[40 + 4 + 2], 5) << "entry 1's red, in the table as well";
}

TEST_F(BmpReader, AFailedDeviceBitmapIsTriedAgainByTheNextLoad) {
    Bytes file = BmpBytes().info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes;
    platform::FailNthGdiCreation(2);  // the palette first, then the bitmap
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 1);
    EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_NE(Show.CurrentImage.packedDib, 0);
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 0);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0) << "the refusal was the last picture's";
}

}  // namespace
