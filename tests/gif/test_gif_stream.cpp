// SPDX-License-Identifier: MIT
// The GIF stream: header, colour table, blocks, the image set-up and the
// loader's results.
#include "gif/gif_fixture.h"
#include "platform/testing.h"

namespace giftest {
namespace {

using ::testing::TestWithParam;
using ::testing::Values;

// A 1 x 1 picture whose only pixel is colour 1.
Bytes OnePixel(const char* version = "GIF89a") {
    // Code size 2 goes with a table of 2 colours because GIF has no one-bit code size in its
    // rules: two-colour images are written with 2. The colour count and the code size are
    // therefore set apart from each other here and in the tests below.
    return GifBytes().header(version).colors(2).image(1, 1).lzw(2, {CLEAR, 1, END}).trailer().bytes;
}

// Plain fixture for the tests without a parameter; the parameterised suites each derive from
// GifLoadTest on their own.
class GifStream : public GifLoadTest {};

// The result is compared twice, with the loader's return value and with imagePresent, so a case
// can only say "loaded with a picture" (1) or "refused without one" (0).
struct VersionCase {
    const char* version;
    int16_t result;
};

class GifVersion : public GifLoadTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(GifVersion, TwoDigitsAndALetterPass) {
    EXPECT_EQ(Load(OnePixel(GetParam().version)), GetParam().result);
    EXPECT_EQ(Show.CurrentImage.imagePresent, GetParam().result);
    if (GetParam().result == 0) {
        EXPECT_TRUE(NothingHeld());
    }
}

// The last byte is held to a range, not to true letters: '_' (0x5F) lies between 'Z' and 'a' and
// passes, while '{' (0x7B), one past 'z', and '!' (0x21), below 'A', are refused. The digits may
// be any, as in "GIF12Q", but the signature must be in capitals.
INSTANTIATE_TEST_SUITE_P(Versions, GifVersion,
                         Values(VersionCase{"GIF87a", 1}, VersionCase{"GIF89a", 1}, VersionCase{"GIF12Q", 1},
                                VersionCase{"GIF89_", 1}, VersionCase{"GIF89A", 1}, VersionCase{"GIF8Xa", 0},
                                VersionCase{"gif89a", 0}, VersionCase{"GIF89!", 0}, VersionCase{"GIF89{", 0}));

// dibColors is 2 to the power of bitCount, not the file's count: 8 colours still give a table of
// 16. The bytes show the one pixel packed from the high end, so value 7 is 0x70 at 4 bits, value 1
// is 0x80 at 1 bit, and at 8 bits the value stands as it is.
struct DepthCase {
    int count;
    uint16_t bitCount;
    uint32_t dibColors;
    uint8_t topByte;     // the row of pixel count - 1
    uint8_t bottomByte;  // the row of pixel 1
};

class GifDepth : public GifLoadTest, public ::testing::WithParamInterface<DepthCase> {};

// A picture 1 pixel wide, 2 high: rows of 4 bytes at every depth.
TEST_P(GifDepth, TheColourCountChoosesTheDepth) {
    const DepthCase& c = GetParam();
    // The counts are powers of two, so the number of trailing zero bits is the logarithm: 32 gives
    // 5. For 2 colours it would give 1, hence the floor of 2.
    int codeSize = c.count <= 4 ? 2 : __builtin_ctz(static_cast<unsigned>(c.count));
    ASSERT_EQ(Load(GifBytes().header().colors(c.count).image(1, 2).pixels(codeSize, {static_cast<uint8_t>(c.count - 1), 1})
                       .trailer().bytes),
              1);
    BITMAPINFOHEADER info = Info();
    EXPECT_EQ(info.biWidth, 1);
    EXPECT_EQ(info.biHeight, 2);
    EXPECT_EQ(info.biBitCount, c.bitCount);
    EXPECT_EQ(info.biClrUsed, c.dibColors);
    EXPECT_EQ(info.biClrImportant, c.dibColors);
    EXPECT_EQ(info.biSizeImage, 8u);
    // A 40-byte header, 4 bytes for each table entry and two rows of 4 bytes: 16 colours make 40 +
    // 64 + 8 = 112.
    EXPECT_EQ(Packed().size(), 40 + 4 * c.dibColors + 8);
    EXPECT_EQ(Row(0), (Bytes{c.topByte, 0, 0, 0}));
    EXPECT_EQ(Row(1), (Bytes{c.bottomByte, 0, 0, 0}));
    // The palette is checked only where there is one, since a load can succeed without it. For a
    // palette GetObject writes a 16-bit count of entries, so the variable must be a WORD.
    if (Show.CurrentImage.palette) {
        WORD entries = 0;
        GetObject(Show.CurrentImage.palette, sizeof entries, &entries);
        EXPECT_EQ(entries, c.dibColors);
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, GifDepth,
                         Values(DepthCase{2, 1, 2, 0x80, 0x80}, DepthCase{4, 4, 16, 0x30, 0x10},
                                DepthCase{8, 4, 16, 0x70, 0x10}, DepthCase{16, 4, 16, 0xF0, 0x10},
                                DepthCase{32, 8, 256, 31, 1}, DepthCase{64, 8, 256, 63, 1},
                                DepthCase{128, 8, 256, 127, 1}, DepthCase{256, 8, 256, 255, 1}));

TEST_F(GifStream, TheSortFlagLeavesTheCountAlone) {
    // The flag byte is put together by hand: 0x80 announces the global table, 0x08 is the sort
    // flag, and the low three bits hold 1, which means 2^(1+1) = 4 entries.
    ASSERT_EQ(Load(GifBytes().header().colors(4).flags(0x80 | 0x08 | 0x01).image(2, 1).lzw(2, {CLEAR, 3, 2, END})
                       .trailer().bytes),
              1);
    EXPECT_EQ(Info().biBitCount, 4);
    // Had the flag changed the count, the table would end elsewhere and
    // the image block would not be found.
    EXPECT_EQ(Pixels(), (Bytes{3, 2}));
    EXPECT_EQ(ColorTable()[3].rgbRed, Palette(4)[3].r & 0xFC);
}

// The low two bits are cleared, not rounded: 3 becomes 0, 67 becomes 64 and 255 becomes 252.
// Expected colours elsewhere are masked with 0xFC for the same reason.
TEST_F(GifStream, ComponentsKeepTheirTopSixBits) {
    ASSERT_EQ(Load(GifBytes().header().colors({{255, 3, 128}, {1, 254, 67}}).image(1, 1).lzw(2, {CLEAR, 0, END})
                       .trailer().bytes),
              1);
    std::vector<RGBQUAD> table = ColorTable();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].rgbRed, 252);
    EXPECT_EQ(table[0].rgbGreen, 0);
    EXPECT_EQ(table[0].rgbBlue, 128);
    EXPECT_EQ(table[1].rgbRed, 0);
    EXPECT_EQ(table[1].rgbGreen, 252);
    EXPECT_EQ(table[1].rgbBlue, 64);
    EXPECT_EQ(table[0].rgbReserved, 0);
}

// The first load fills 64 entries with white. The second file brings 4 colours for a DIB table of
// 16, so entries 4 to 15 would show white if anything of the earlier table were carried over.
TEST_F(GifStream, EntriesBeyondTheFilesCountAreBlackEvenAfterAnotherFile) {
    std::vector<Rgb> white(64, Rgb{255, 255, 255});
    ASSERT_EQ(Load(GifBytes().header().colors(white).image(1, 1).lzw(6, {CLEAR, 5, END}).trailer().bytes), 1);
    ASSERT_EQ(Load(GifBytes().header().colors(4).image(1, 1).lzw(2, {CLEAR, 1, END}).trailer().bytes), 1);
    std::vector<RGBQUAD> table = ColorTable();
    ASSERT_EQ(table.size(), 16u);
    EXPECT_EQ(table[3].rgbRed, Palette(4)[3].r & 0xFC);
    for (size_t k = 4; k < table.size(); ++k) {
        EXPECT_EQ(table[k].rgbRed + table[k].rgbGreen + table[k].rgbBlue, 0) << "entry " << k;
    }
}

TEST_F(GifStream, TheDibTakesTheImagesSizeNotTheScreens) {
    // The screen is 50 x 40 and the image is placed away from its corner; neither may reach the
    // DIB, which holds the 3 x 2 image alone.
    ASSERT_EQ(Load(GifBytes().header("GIF89a", 50, 40).colors(8).image(3, 2, 0, 7, 9)
                       .pixels(3, {1, 2, 3, 4, 5, 6}).trailer().bytes),
              1);
    EXPECT_EQ(Info().biWidth, 3);
    EXPECT_EQ(Info().biHeight, 2);
    EXPECT_EQ(Pixels(), (Bytes{1, 2, 3, 4, 5, 6})) << "shown from the DIB's corner";
}

// The sub-blocks carry the bytes that open an image (0x2C), open an extension (0x21) and end the
// file (0x3B). They must be skipped by their length bytes, since a search for the next marker
// would stop inside them. The lengths run up to 255, the most a sub-block can hold, and the last
// extension has no sub-block but its terminator.
TEST_F(GifStream, ExtensionsOfAnyLabelArePassedOver) {
    Bytes file = GifBytes()
                     .header()
                     .colors(4)
                     .extension(0xF9, {{0x05, 0x00, 0x00, 0x02}})
                     .extension(0xFE, {{'a', 0x2C, 'b'}, {0x3B}, Bytes(255, 0x21)})
                     .extension(0xFF, {{'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'}, {1, 0, 0}})
                     .extension(0x01, {Bytes(12, 0x2C)})
                     .extension(0x00, {})
                     .image(2, 2)
                     .pixels(2, {3, 2, 1, 0})
                     .trailer()
                     .bytes;
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(Pixels(), (Bytes{3, 2, 1, 0}));
}

// Result 1 alone does not promise a picture: a caller has to look at imagePresent as well. This is
// also where the trailer differs from the bad blocks further down, which give 0 and leave the
// title alone.
TEST_F(GifStream, ATrailerBeforeAnyImageIsASuccessWithoutAPicture) {
    HWND window = MakePlainWindow();
    EXPECT_EQ(Load(GifBytes().header().colors(2).trailer().bytes, window), 1);
    EXPECT_TRUE(NothingHeld());
    EXPECT_EQ(WindowTitle(window), "pic.gif") << "the window is fitted all the same";
    DestroyWindow(window);
}

TEST_F(GifStream, OnlyTheFirstImageIsRead) {
    Bytes first = GifBytes().header().colors(4).image(2, 1).pixels(2, {1, 2}).bytes;
    // The second part has no header, so joined to the first it makes one stream with two images.
    // Its size and its colour 3 both differ from the first image's, so reading on would show in
    // the width or in the pixels.
    Bytes second = GifBytes().image(3, 3).pixels(2, Bytes(9, 3)).trailer().bytes;
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());

    ASSERT_EQ(Load(first), 1) << "no trailer after the image";
    EXPECT_EQ(Pixels(), (Bytes{1, 2}));
    ASSERT_EQ(Load(both), 1);
    EXPECT_EQ(Info().biWidth, 2);
    EXPECT_EQ(Pixels(), (Bytes{1, 2}));
}

class GifInterlaced : public GifLoadTest, public ::testing::WithParamInterface<int> {};

// Stream row i carries i + 1 in each of its 3 pixels, and the two rows too
// many carry 31. Every count of rows from none to all: the rows that came
// are in their places, the others colour 0.
TEST_P(GifInterlaced, EveryPassPutsItsRowsInTheirPlaces) {
    const int height = GetParam();
    // Maps a row's place in the stream to its place in the picture. The passes take every 8th row
    // from 0, every 8th from 4, every 4th from 2 and every 2nd from 1, so a height of 5 gives 0,
    // 4, 2, 1, 3.
    const std::vector<int> order = InterlacedOrder(height);
    ASSERT_EQ(order.size(), static_cast<size_t>(height));
    for (int given = 0; given <= height + 2; ++given) {
        SCOPED_TRACE(given);
        Bytes stream;
        // Rows are numbered from 1 so that none looks like the colour 0 of a missing row. The
        // tallest picture has 29 rows, which keeps 31 free to mark a surplus row within 32
        // colours.
        for (int i = 0; i < given; ++i) stream.insert(stream.end(), 3, static_cast<uint8_t>(i < height ? i + 1 : 31));
        ASSERT_EQ(Load(GifBytes().header().colors(32).image(3, static_cast<uint16_t>(height), 0x40)
                           .pixels(5, stream).trailer().bytes),
                  1);
        // With height 5 and 3 rows given, rows 0, 4 and 2 hold 1, 2 and 3, and rows 1 and 3 stay
        // 0. Surplus rows add nothing, as the loop stops at the height.
        Bytes expected(static_cast<size_t>(3 * height), 0);
        for (int i = 0; i < std::min(given, height); ++i)
            std::fill_n(expected.begin() + 3 * order[static_cast<size_t>(i)], 3, static_cast<uint8_t>(i + 1));
        ASSERT_EQ(Pixels(), expected);
    }
}

// The small heights leave some passes without a row: height 1 has the first pass only, height 2
// adds the last, height 3 the third and height 5 the second. At height 9 the first pass has a
// second row.
INSTANTIATE_TEST_SUITE_P(Heights, GifInterlaced, Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 17, 29));

struct LocalTableCase {
    const char* name;
    int globalColors;  // 0: no global table
    int localColors;
    uint8_t interlace;
    uint16_t bitCount;
};

void PrintTo(const LocalTableCase& c, std::ostream* os) { *os << c.name; }

class GifLocalTable : public GifLoadTest, public ::testing::WithParamInterface<LocalTableCase> {};

// The local table's own colours, unlike any global one's.
std::vector<Rgb> LocalPalette(int n) {
    // Red falls as green rises, so no two entries are alike. Blue reaches 256 at entry 254 and
    // wraps to 0 in the cast; the test compares with this same vector, so the wrapped value is
    // also the expected one.
    std::vector<Rgb> p;
    for (int i = 0; i < n; ++i)
        p.push_back(Rgb{static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i), static_cast<uint8_t>(129 + i / 2)});
    return p;
}

TEST_P(GifLocalTable, TakesTheGlobalTablesPlace) {
    const LocalTableCase& c = GetParam();
    GifBytes gif;
    gif.header();
    if (c.globalColors) gif.colors(c.globalColors);
    const std::vector<Rgb> local = LocalPalette(c.localColors);
    Bytes picture;
    // The values spread over the local table: 16 colours give 1, 6, 11, 0, 5, 10. Over a global
    // table of 2 these would not fit the global depth, so the pixels as well as the bit count show
    // which table was used.
    for (int i = 0; i < 6; ++i) picture.push_back(static_cast<uint8_t>((5 * i + 1) % c.localColors));
    int codeSize = c.localColors <= 4 ? 2 : __builtin_ctz(static_cast<unsigned>(c.localColors));
    ASSERT_EQ(Load(gif.image(3, 2, c.interlace).localColors(local).pixels(codeSize, picture).trailer().bytes), 1);
    BITMAPINFOHEADER info = Info();
    EXPECT_EQ(info.biBitCount, c.bitCount);
    std::vector<RGBQUAD> table = ColorTable();
    ASSERT_EQ(table.size(), c.bitCount == 1 ? 2u : c.bitCount == 4 ? 16u : 256u);
    for (size_t k = 0; k < table.size(); ++k) {
        // Entries past the local table must be black even where the global table is longer: with 4
        // local colours over 256 global ones, entries 4 to 15 may not show global colours.
        Rgb want = k < local.size() ? local[k] : Rgb{0, 0, 0};
        EXPECT_EQ(table[k].rgbRed, want.r & 0xFC) << "entry " << k;
        EXPECT_EQ(table[k].rgbGreen, want.g & 0xFC) << "entry " << k;
        EXPECT_EQ(table[k].rgbBlue, want.b & 0xFC) << "entry " << k;
    }
    EXPECT_EQ(Pixels(), picture) << "two rows: the same order interlaced or not";
    if (Show.CurrentImage.palette) {
        WORD entries = 0;
        GetObject(Show.CurrentImage.palette, sizeof entries, &entries);
        EXPECT_EQ(entries, table.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, GifLocalTable,
    Values(LocalTableCase{"TwoOverFour", 4, 2, 0, 1}, LocalTableCase{"SixteenOverTwo", 2, 16, 0, 4},
           LocalTableCase{"TwoHundredFiftySixOverSixteen", 16, 256, 0, 8},
           LocalTableCase{"FourOverTwoHundredFiftySix", 256, 4, 0, 4},
           LocalTableCase{"InterlacedWithALocalTable", 8, 64, 0x40, 8},
           LocalTableCase{"TwoWithoutAGlobalTable", 0, 2, 0, 1}, LocalTableCase{"EightWithoutAGlobalTable", 0, 8, 0, 4},
           LocalTableCase{"TwoHundredFiftySixWithoutAGlobalTable", 0, 256, 0x40, 8}),
    [](const auto& info) { return info.param.name; });

// An end of the file inside the local table reads on as 0xFF, as in the
// global one; the image data then meet the end and the picture is colour 0.
TEST_F(GifStream, ALocalTableCutShortReadsOnAsWhite) {
    for (int globalColors : {0, 4}) {
        SCOPED_TRACE(globalColors);
        GifBytes gif;
        gif.header();
        if (globalColors) gif.colors(globalColors);
        gif.image(2, 2).localColors(LocalPalette(16));
        // The full table is 16 x 3 = 48 bytes. Taking those off and putting back 5 x 3 + 1 leaves
        // entries 0 to 4 whole and the red of entry 5; no image data follow.
        gif.bytes.resize(gif.bytes.size() - 16 * 3 + 5 * 3 + 1);
        ASSERT_EQ(Load(gif.bytes), 1);
        EXPECT_EQ(Info().biBitCount, 4);
        std::vector<RGBQUAD> table = ColorTable();
        ASSERT_EQ(table.size(), 16u);
        EXPECT_EQ(table[4].rgbRed, LocalPalette(16)[4].r & 0xFC);
        EXPECT_EQ(table[5].rgbRed, LocalPalette(16)[5].r & 0xFC) << "the one byte of entry 5 that came";
        // A missing byte reads as 0xFF and then loses its low two bits like any other component:
        // 252.
        EXPECT_EQ(table[5].rgbGreen, 252);
        EXPECT_EQ(table[15].rgbBlue, 252);
        EXPECT_EQ(Pixels(), (Bytes{0, 0, 0, 0}));
    }
}

TEST_F(GifStream, RowsTheDataDoNotGiveStayColourZeroAndExtraRowsAreDropped) {
    // Three pixels fill the first row of two and half of the second. The 3 waits for a partner
    // that never comes, so the whole second row stays 0.
    ASSERT_EQ(Load(GifBytes().header().colors(4).image(2, 3).pixels(2, {1, 2, 3}).trailer().bytes), 1);
    EXPECT_EQ(Pixels(), (Bytes{1, 2, 0, 0, 0, 0})) << "a row cut short is not stored";
    ASSERT_EQ(Load(GifBytes().header().colors(4).image(2, 1).pixels(2, {1, 2, 3, 3, 2, 2}).trailer().bytes), 1);
    EXPECT_EQ(Pixels(), (Bytes{1, 2}));
}

// Each of these ends the block loop with result 0; the window is fitted.
struct BlockCase {
    const char* name;
    Bytes tail;  // after header and colour table
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class GifBadBlock : public GifLoadTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(GifBadBlock, EndsTheStreamWithResultZero) {
    HWND window = MakePlainWindow();
    Bytes file = GifBytes().header().colors(2).raw(GetParam().tail).bytes;
    EXPECT_EQ(Load(file, window), 0);
    EXPECT_TRUE(NothingHeld());
    EXPECT_EQ(WindowTitle(window), "untitled") << "a load without a picture leaves the window to its caller";
    DestroyWindow(window);
}

// Puts a good image behind the bad bytes. A result of 0 then shows that the loader stopped at
// them, not that it skipped them and ran out of data.
Bytes ImageAfter(Bytes before) {
    Bytes image = GifBytes().image(1, 1).lzw(2, {CLEAR, 1, END}).trailer().bytes;
    before.insert(before.end(), image.begin(), image.end());
    return before;
}

// 0x2D is one past the image marker 0x2C. The cases with an extension first show that the loop is
// as strict after a block it has passed over as at the start, and the sub-block of length 200 has
// only two of its bytes.
INSTANTIATE_TEST_SUITE_P(
    Blocks, GifBadBlock,
    Values(BlockCase{"StrayZero", ImageAfter({0x00})}, BlockCase{"UnknownBlock", ImageAfter({0x2D})},
           BlockCase{"StrayByteAfterAnExtension", ImageAfter({0x21, 0xFE, 1, 'x', 0, 0x00})},
           BlockCase{"EndOfFileBetweenBlocks", {}}, BlockCase{"EndOfFileAfterAnExtension", {0x21, 0xF9, 0}},
           BlockCase{"EndOfFileInsideAnExtensionsLabel", {0x21}},
           BlockCase{"EndOfFileInsideAnExtensionsSubBlock", {0x21, 0xFE, 200, 'a', 'b'}}),
    [](const auto& info) { return info.param.name; });

// Holds a whole file, header included, where BlockCase holds only what follows a good header and
// table.
struct RefusedCase {
    const char* name;
    Bytes file;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class GifRefused : public GifLoadTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(GifRefused, GivesZeroAndHoldsNothing) {
    EXPECT_EQ(Load(GetParam().file), 0);
    EXPECT_TRUE(NothingHeld());
}

// The file without a global table has no local one either, so its image has no colours at all.
// GifLocalTable covers the images whose local table alone is enough.
INSTANTIATE_TEST_SUITE_P(
    Files, GifRefused,
    Values(RefusedCase{"Empty", {}}, RefusedCase{"CutInsideTheSignature", {'G', 'I', 'F', '8'}},
           RefusedCase{"NoGlobalColourTable",
                       GifBytes().header().image(1, 1).lzw(2, {CLEAR, 1, END}).trailer().bytes},
           // The table's missing bytes read as 0xFF; the block loop then meets the end.
           RefusedCase{"CutInsideTheColourTable", GifBytes().header().colors(4).bytes}),
    [](const auto& info) { return info.param.name; });

TEST_F(GifStream, AMissingFileGivesZero) {
    SetCurrentFileName(testsupport::ScratchDir() + "/none.gif");
    EXPECT_EQ(RunLoader(LoadGif, 0), 0);
    EXPECT_TRUE(NothingHeld());
}

// The sides are 16 bits without sign, as in the GIF descriptor, so a case can ask for up to 65535,
// twice what a signed 16-bit count can hold.
struct SizeCase {
    uint16_t width;
    uint16_t height;
    bool interlaced;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.width << "x" << c.height << (c.interlaced ? "i" : ""); }

class GifSize : public GifLoadTest, public ::testing::WithParamInterface<SizeCase> {};

// A side of more than 32767 pixels shows its first 32767, as in every other
// format: the rows are decoded whole and what lies beyond is dropped, and
// an interlaced image's later passes still fill the rows that are kept.
TEST_P(GifSize, ShowsTheFirst32767RowsAndColumns) {
    const SizeCase& c = GetParam();
    const int width = c.width, height = c.height;
    // Mixes x and y so that a shifted, swapped or repeated row or column shows as wrong pixels.
    // The product stays small because each large side is paired with a short one: at most 39999 x
    // 2.
    auto value = [](int x, int y) { return static_cast<uint8_t>((x / 3 + y / 5 + x * y) % 2); };
    Bytes stream;
    const std::vector<int> order = c.interlaced ? InterlacedOrder(height) : std::vector<int>{};
    // The stream is written in file order, so row i of an interlaced image takes the values of
    // picture row order[i]. At 3 x 40000 the first pass leaves the kept area after 4096 rows, at
    // row 32768, and the second starts again at row 4; a decoder that stopped at the first dropped
    // row would lose the later passes.
    for (int i = 0; i < height; ++i)
        for (int x = 0; x < width; ++x) stream.push_back(value(x, c.interlaced ? order[i] : i));
    ASSERT_EQ(Load(GifBytes()
                       .header()
                       .colors(2)
                       .image(c.width, c.height, c.interlaced ? 0x40 : 0)
                       .pixels(2, stream)
                       .trailer()
                       .bytes),
              1);
    const int keptWidth = width < 32767 ? width : 32767, keptHeight = height < 32767 ? height : 32767;
    ASSERT_EQ(Info().biWidth, keptWidth);
    ASSERT_EQ(Info().biHeight, keptHeight);
    const Bytes kept = Pixels();
    // Ends the comparison after five wrong pixels; without it a decode that went wrong early could
    // report tens of thousands.
    int wrong = 0;
    for (int y = 0; y < keptHeight && wrong < 5; ++y)
        for (int x = 0; x < keptWidth && wrong < 5; ++x)
            if (kept[static_cast<size_t>(y) * keptWidth + x] != value(x, y)) {
                ++wrong;
                ADD_FAILURE() << "pixel " << x << ", " << y;
            }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GifSize,
                         Values(SizeCase{1, 65535, false}, SizeCase{65535, 1, false}, SizeCase{40000, 3, false},
                                SizeCase{3, 40000, true}, SizeCase{32767, 2, false}, SizeCase{2, 32767, true},
                                SizeCase{4000, 2, false}));

// Only one side is zero in each case, and the data still carry a pixel, so the refusal must come
// from the size.
TEST_F(GifStream, ASideOfZeroIsNoPicture) {
    for (auto [width, height] : {std::pair{0, 1}, std::pair{1, 0}}) {
        ASSERT_EQ(Load(GifBytes().header().colors(2).image(width, height).lzw(2, {CLEAR, 1, END}).trailer().bytes),
                  0);
        EXPECT_TRUE(NothingHeld());
    }
}

class GifWide : public GifLoadTest, public ::testing::WithParamInterface<int> {};

// A picture as wide as a photograph, two rows: long runs in the left half,
// short strings in the right, so strings cross the row's end.
TEST_P(GifWide, FourThousandColumnsArriveWhole) {
    // The parameter is the colour count; 2, 16 and 256 reach the three depths of 1, 4 and 8 bits.
    const int colors = GetParam();
    const int width = 4000, height = 2;
    Bytes picture;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.push_back(static_cast<uint8_t>((x < width / 2 ? x / 37 + y : x * x + 7 * y + x / 5) % colors));
    int codeSize = colors <= 4 ? 2 : __builtin_ctz(static_cast<unsigned>(colors));
    ASSERT_EQ(Load(GifBytes().header().colors(colors).image(width, height).pixels(codeSize, picture).trailer().bytes),
              1);
    ASSERT_EQ(Info().biWidth, width);
    Bytes stored;
    for (int y = 0; y < height; ++y) {
        Bytes row = Row(y);
        for (int x = 0; x < width; ++x) {
            // Unpacks the row here instead of using Pixels(). At 1 bit pixel 10 is bit 5 of byte
            // 1; at 4 bits an even column is the high half of its byte. The row's padding is never
            // read, as x stops at the width.
            switch (Info().biBitCount) {
            case 1: stored.push_back(static_cast<uint8_t>((row[x / 8] >> (7 - x % 8)) & 1)); break;
            case 4: stored.push_back(static_cast<uint8_t>((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF)); break;
            default: stored.push_back(row[x]);
            }
        }
    }
    EXPECT_EQ(stored, picture);
}

INSTANTIATE_TEST_SUITE_P(Depths, GifWide, Values(2, 16, 256));

class GifCodeSize : public GifLoadTest, public ::testing::WithParamInterface<int> {};

// No decoder reads these sizes: not a blank picture, but none.
TEST_P(GifCodeSize, OutsideOneToElevenIsNoPicture) {
    // The codes are good ones for size 2, and only the size byte in front of them changes from
    // case to case, so the refusal rests on that byte.
    Bytes codes = LzwCodes(2).codes({CLEAR, 1, 1, 1, 1, END}).bytes();
    HWND window = MakePlainWindow();
    ASSERT_EQ(Load(GifBytes().header().colors(2).image(2, 2).data(GetParam(), codes).trailer().bytes, window), 0);
    EXPECT_TRUE(NothingHeld());
    EXPECT_EQ(WindowTitle(window), "untitled") << "a load without a picture leaves the window to its caller";
    DestroyWindow(window);
}

// 0 and 12 are the nearest sizes outside the range, and 255 is the largest the byte can hold.
// Codes start one bit wider than the size, so 12 would need 13 bits where GIF codes end at 12.
INSTANTIATE_TEST_SUITE_P(CodeSizes, GifCodeSize, Values(0, 12, 13, 255));

class GifWideCodeSize : public GifLoadTest, public ::testing::WithParamInterface<int> {};

TEST_P(GifWideCodeSize, DecodesLikeAnyOther) {
    const Bytes picture{1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1, 0};
    ASSERT_EQ(Load(GifBytes().header().colors(2).image(4, 3).pixels(GetParam(), picture).trailer().bytes), 1);
    EXPECT_EQ(Pixels(), picture);
}

// These sizes lie outside the usual 2 to 8. At 1 the codes start at 2 bits and must widen almost
// at once; at 11 they have the full 12 bits from the first code. The pixels are only 0 and 1, so
// two colours suffice for each size.
INSTANTIATE_TEST_SUITE_P(CodeSizes, GifWideCodeSize, Values(1, 9, 10, 11));

// Allocations in the order the load makes them.
enum Allocation { READ_BUFFER = 1, HEADER_BLOCK, PALETTE_RECORD, PACKED_DIB };

// failing counts from 1 and is matched to the load by order alone. An allocation added to or moved
// within the load shifts the cases, and the enum above has to follow.
struct AllocationCase {
    int failing;
    int16_t result;
    bool picture;
};

class GifAllocation : public GifLoadTest, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(GifAllocation, AFailureGivesADefiniteResultAndLeaksNothing) {
    Bytes file = GifBytes().header().colors(4).image(2, 1).pixels(2, {1, 2}).trailer().bytes;
    SetCurrentFileName(testsupport::WriteFile("pic.gif", file));
    // Armed after the file is written and named, so that the count begins with the load itself.
    // The call with 0 after the load disarms it before the checks and the clean-up run.
    platform::FailNthAllocation(GetParam().failing);
    EXPECT_EQ(RunLoader(LoadGif, 0), GetParam().result);
    platform::FailNthAllocation(0);
    EXPECT_EQ(Show.CurrentImage.imagePresent != 0, GetParam().picture);
    if (GetParam().picture) {
        EXPECT_EQ(Pixels(), (Bytes{1, 2}));
    } else {
        EXPECT_TRUE(NothingHeld());
    }
}

// The palette record is the one allocation the load can do without: the result stays 1 and the
// pixels are whole. The other three leave no picture.
INSTANTIATE_TEST_SUITE_P(Allocations, GifAllocation,
                         Values(AllocationCase{READ_BUFFER, 0, false}, AllocationCase{HEADER_BLOCK, 0, false},
                                AllocationCase{PALETTE_RECORD, 1, true}, AllocationCase{PACKED_DIB, 0, false}));

TEST_F(GifStream, AFailedDeviceBitmapIsTriedAgainByTheNextLoad) {
    Bytes file = GifBytes().header().colors(4).image(2, 1).pixels(2, {1, 2}).trailer().bytes;
    SetCurrentFileName(testsupport::WriteFile("pic.gif", file));
    platform::FailNthGdiCreation(2);  // the palette is made first
    ASSERT_EQ(RunLoader(LoadGif, 0), 1);
    EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 1);
    // The packed DIB is there although the bitmap could not be made, so the picture counts as
    // present. The second load starts with bitmapFailed still at 1 and has to clear it itself.
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
    ASSERT_EQ(RunLoader(LoadGif, 0), 1);
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, 0);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0) << "the refusal was the last picture's";
}

// Goes through LoadChosenFile instead of handing LoadGif to RunLoader, with a file name in mixed
// case, so the choice of loader is tested along with the load.
TEST_F(GifStream, TheViewersLoaderChoiceShowsAGif) {
    SetCurrentFileName(testsupport::WriteFile("Pic.Gif", OnePixel()));
    EXPECT_EQ(LoadChosenFile(0), 1);
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
    EXPECT_EQ(Pixels(), (Bytes{1}));
}

}  // namespace
}  // namespace giftest
