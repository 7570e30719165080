// SPDX-License-Identifier: MIT
// The run-length data into the DIB: run forms, line lengths, plane bits,
// the monochrome, 2- and 4-bit and 24-bit kinds, and data that end early or
// go too far.
#include "pcx/pcx_test.h"

namespace {

using testsupport::Bytes;
using testsupport::PcxBytes;
using testsupport::PcxTest;

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- Run forms -----------------------------------------------------------------

struct RunCase {
    const char* name;
    Bytes data;    // the start of a 64-pixel line
    Bytes pixels;  // what it stores at the line's start
};

class PcxRuns : public PcxTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(PcxRuns, StoreWhatTheirCountSays) {
    const RunCase& c = GetParam();
    constexpr int WIDTH = 64;
    Bytes rest = Repeat(WIDTH - c.pixels.size(), 0x11);
    ASSERT_EQ(Load(PcxBytes().kind(8, 1).window(WIDTH, 1).data(c.data).encoded(rest).bytes()), 1);
    EXPECT_EQ(Row(0), Concat({c.pixels, rest}));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PcxRuns,
    ::testing::Values(RunCase{"CountZeroStoresNothing", {0xC0, 0x55, 0x01}, {0x01}},
                      RunCase{"BelowC0IsOneByte", {0xBF, 0x00}, {0xBF, 0x00}},
                      RunCase{"ValueIsTakenUnchanged", {0xC1, 0xC5}, {0xC5}},
                      RunCase{"CountOf63", {0xFF, 0x07, 0x09}, Concat({Repeat(63, 7), {9}})},
                      RunCase{"ValueFF", {0xC2, 0xFF}, {0xFF, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxRuns, ARunGoesOnIntoTheNextLine) {
    Bytes first;
    for (int i = 1; i <= 30; ++i) first.push_back(static_cast<uint8_t>(i));
    ASSERT_EQ(Load(PcxBytes().kind(8, 1).window(40, 2).encoded(first).data({0xDE, 0x77}).encoded(Repeat(20, 2))
                       .bytes()),
              1);
    EXPECT_EQ(Row(0), Concat({first, Repeat(10, 0x77)}));
    EXPECT_EQ(Row(1), Concat({Repeat(20, 0x77), Repeat(20, 2)}));
    // The first line of the data is the DIB's last row.
    Bytes packed = Packed();
    EXPECT_EQ(Bytes(packed.end() - 40, packed.end()), Row(0));
}

TEST_F(PcxRuns, BytesBeyondThePictureAreNotStored) {
    ASSERT_EQ(Load(PcxBytes().kind(8, 1).window(4, 1).bytesPerLine(4).data({1, 2, 3, 0xFF, 9, 0xFF, 8}).bytes()), 1);
    EXPECT_EQ(Row(0), (Bytes{1, 2, 3, 9}));
}

// ---- One plane of 8 bits: line lengths -----------------------------------------

struct PackedLineCase {
    const char* name;
    int width;
    int16_t bytesPerLine;
    int dataLine;  // bytes of one line as the decoder must read them
};

class PcxPackedLines : public PcxTest, public ::testing::WithParamInterface<PackedLineCase> {};

uint8_t PackedPixel(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13) % 251); }

TEST_P(PcxPackedLines, TakeBytesPerLineWhenItCoversTheWidth) {
    const PackedLineCase& c = GetParam();
    constexpr int HEIGHT = 3;
    Bytes plain;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < c.dataLine; ++x) plain.push_back(x < c.width ? PackedPixel(x, y) : 0xEE);
    ASSERT_EQ(Load(PcxBytes().kind(8, 1).window(c.width, HEIGHT).bytesPerLine(c.bytesPerLine).encoded(plain).bytes()),
              1);
    const int dibWidth = (c.width + 3) & ~3;
    ASSERT_EQ(Info().biWidth, dibWidth);
    for (int y = 0; y < HEIGHT; ++y) {
        Bytes want(static_cast<size_t>(dibWidth), 0);
        for (int x = 0; x < c.width; ++x) want[x] = PackedPixel(x, y);
        EXPECT_EQ(Row(y), want) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, PcxPackedLines,
    ::testing::Values(PackedLineCase{"Odd321FilledToEven", 321, 322, 322},
                      PackedLineCase{"Width1", 1, 2, 2},
                      PackedLineCase{"Even320", 320, 320, 320},
                      PackedLineCase{"Odd321WithoutFill", 321, 321, 321},
                      PackedLineCase{"LargerFill", 5, 8, 8},
                      // A bytesPerLine short of the width: lines of the width
                      // rounded up to even, whatever the field says.
                      PackedLineCase{"ShortFieldEvenWidth", 6, 4, 6},
                      PackedLineCase{"ZeroFieldOddWidth", 7, 0, 8},
                      PackedLineCase{"NegativeField", 3, -1, 4},
                      PackedLineCase{"Odd3001FilledToEven", 3001, 3002, 3002}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- 3 or 4 planes of 1 bit ----------------------------------------------------

struct PlaneBitsCase {
    const char* name;
    Bytes planeBytes;  // column 0 of planes 0 to 3
    Bytes pixels;      // the 8 pixels they make
};

class PcxPlaneBits : public PcxTest, public ::testing::WithParamInterface<PlaneBitsCase> {};

TEST_P(PcxPlaneBits, PlanePGivesBitPOfThePixel) {
    const PlaneBitsCase& c = GetParam();
    Bytes data;
    for (uint8_t b : c.planeBytes) data.insert(data.end(), {0xC1, b, 0});
    ASSERT_EQ(Load(PcxBytes().kind(1, 4).window(8, 1).data(data).bytes()), 1);
    Bytes pixels;
    for (int x = 0; x < 8; ++x) pixels.push_back(static_cast<uint8_t>(Pixel(x, 0)));
    EXPECT_EQ(pixels, c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Placement, PcxPlaneBits,
    ::testing::Values(PlaneBitsCase{"Plane0HighBitIsPixel0", {0x80, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}},
                      PlaneBitsCase{"Plane3LowBitIsPixel7", {0, 0, 0, 0x01}, {0, 0, 0, 0, 0, 0, 0, 8}},
                      PlaneBitsCase{"AllPlanesMake15", {0xFF, 0xFF, 0xFF, 0xFF}, {15, 15, 15, 15, 15, 15, 15, 15}},
                      PlaneBitsCase{"EachPlaneItsOwnBit", {0xAA, 0xCC, 0xF0, 0x0F}, {7, 6, 5, 4, 11, 10, 9, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlanarLineCase {
    const char* name;
    uint8_t planes;
    int width;
    int16_t bytesPerLine;  // also the plane line the data carry
};

class PcxPlanarLines : public PcxTest, public ::testing::WithParamInterface<PlanarLineCase> {};

TEST_P(PcxPlanarLines, CarryEveryPlaneOfEveryPixel) {
    const PlanarLineCase& c = GetParam();
    constexpr int HEIGHT = 4;
    const int values = 1 << c.planes;
    auto value = [&](int x, int y) { return (x * 5 + y * 3 + x / 7) % values; };
    Bytes plain;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int p = 0; p < c.planes; ++p) {
            for (int j = 0; j < c.bytesPerLine; ++j) {
                uint8_t b = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    int x = 8 * j + bit;
                    // Fill bytes beyond the pixels are set to show if taken.
                    bool on = x < c.width ? (value(x, y) >> p) & 1 : j >= (c.width + 7) / 8;
                    if (on) b |= static_cast<uint8_t>(0x80 >> bit);
                }
                plain.push_back(b);
            }
        }
    }
    ASSERT_EQ(Load(PcxBytes().kind(1, c.planes).window(c.width, HEIGHT).bytesPerLine(c.bytesPerLine)
                       .encoded(plain).bytes()),
              1);
    ASSERT_EQ(Info().biBitCount, 4);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(Pixel(x, y), static_cast<uint32_t>(value(x, y))) << "pixel " << x << ", " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Widths, PcxPlanarLines,
    ::testing::Values(PlanarLineCase{"FourPlanes640", 4, 640, 80},
                      PlanarLineCase{"ThreePlanesValues0To7", 3, 64, 8},
                      PlanarLineCase{"Width193FilledToEven", 4, 193, 26},
                      PlanarLineCase{"Width200FilledToEven", 3, 200, 26},
                      PlanarLineCase{"LargerFill", 4, 16, 10},
                      PlanarLineCase{"ExactOddPlaneLine", 4, 9, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxPlanarLines, AShortBytesPerLineSplitsLinesByThePixelsBytes) {
    // Width 9 needs plane lines of 2 bytes; bytesPerLine 1 makes lines of
    // 4 bytes: plane 0 columns 0 and 1, then plane 1 columns 0 and 1.
    ASSERT_EQ(Load(PcxBytes().kind(1, 4).window(9, 2).bytesPerLine(1).data({0x80, 0x80, 0x80, 0, 0x40, 0, 0, 0x80})
                       .bytes()),
              1);
    EXPECT_EQ(Pixel(0, 0), 3u);
    EXPECT_EQ(Pixel(8, 0), 1u);
    EXPECT_EQ(Pixel(1, 1), 1u);
    EXPECT_EQ(Pixel(8, 1), 2u);
    EXPECT_EQ(Pixel(0, 1), 0u);
}

// ---- One plane of 1 bit and 3 planes of 8 bits ---------------------------------

TEST_F(PcxRuns, MonochromeLinesAreTheRowsBitsWithTheTailDropped) {
    // Width 10: two bytes of pixels, a third one of fill.
    ASSERT_EQ(Load(PcxBytes().kind(1, 1).window(10, 2).bytesPerLine(3)
                       .data({0xB3, 0xC1, 0xFF, 0xC1, 0xFF, 0x01, 0x40, 0x7F})
                       .bytes()),
              1);
    ASSERT_EQ(Info().biBitCount, 1);
    EXPECT_EQ(Row(0), (Bytes{0xB3, 0xC0, 0, 0}));
    EXPECT_EQ(Row(1), (Bytes{0x01, 0x40, 0, 0}));
    EXPECT_EQ(Shown(0, 0), 0xFFFFFFu) << "equal header colours show black on white";
    EXPECT_EQ(Shown(1, 0), 0u);
}

TEST_F(PcxRuns, RgbPlanesBecomeBlueGreenRedPixels) {
    // Width 3, plane lines filled to 4 bytes: red, green, blue lines in turn.
    Bytes plain = {0x10, 0x11, 0x12, 0xEE, 0x20, 0x21, 0x22, 0xEE, 0x30, 0x31, 0x32, 0xEE,
                   0xF0, 0xF1, 0xF2, 0xEE, 0x00, 0x01, 0x02, 0xEE, 0x80, 0x81, 0x82, 0xEE};
    ASSERT_EQ(Load(PcxBytes().kind(8, 3).window(3, 2).encoded(plain).bytes()), 1);
    ASSERT_EQ(Info().biBitCount, 24);
    EXPECT_EQ(Row(0), (Bytes{0x30, 0x20, 0x10, 0x31, 0x21, 0x11, 0x32, 0x22, 0x12, 0, 0, 0}));
    EXPECT_EQ(Pixel(2, 1), 0xF20282u);
}

// ---- One plane of 2 or 4 bits --------------------------------------------------

struct NibbleCase {
    const char* name;
    uint8_t bits;
    int width;
    int16_t bytesPerLine;
    Bytes data;
    std::vector<Bytes> rows;  // of the 4-bit DIB, from the top
};

class PcxNibbles : public PcxTest, public ::testing::WithParamInterface<NibbleCase> {};

TEST_P(PcxNibbles, EveryPixelIsANibbleOfTheRow) {
    const NibbleCase& c = GetParam();
    ASSERT_EQ(Load(PcxBytes().kind(c.bits, 1).window(c.width, static_cast<int>(c.rows.size()))
                       .bytesPerLine(c.bytesPerLine).data(c.data).bytes()),
              1);
    ASSERT_EQ(Info().biBitCount, 4);
    for (size_t y = 0; y < c.rows.size(); ++y) EXPECT_EQ(Row(static_cast<int>(y)), c.rows[y]) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(
    Placement, PcxNibbles,
    ::testing::Values(
        // 0x1B holds 0, 1, 2, 3 from its top bits; of 0xB7 (2, 3, 1, 3) the
        // window keeps two pixels, and the two columns of the alignment are 0.
        NibbleCase{"TwoBitsTopBitsFirst", 2, 6, 2, {0x1B, 0xB7}, {{0x01, 0x23, 0x23, 0x00}}},
        NibbleCase{"TwoBitsRunAcrossLines", 2, 8, 2, {0xC4, 0x6C}, {{0x12, 0x30, 0x12, 0x30}, {0x12, 0x30, 0x12, 0x30}}},
        NibbleCase{"TwoBitsLongRun", 2, 40, 10, {0xCA, 0xFF}, {Bytes(20, 0x33)}},
        NibbleCase{"TwoBitsFillDropped", 2, 4, 4, {0xC1, 0xE4, 0xC3, 0xFF, 0x1B}, {{0x32, 0x10, 0x00, 0x00}}},
        // Bytes of 4 bits are the row's: the nibble beyond an odd window and
        // the line's fill byte are dropped.
        NibbleCase{"FourBitsAsStored", 4, 5, 4, {0x12, 0x34, 0x5F, 0xAE}, {{0x12, 0x34, 0x50, 0x00}}},
        NibbleCase{"FourBitsRunValueLooksLikeACount", 4, 8, 4, {0xC4, 0xC7}, {{0xC7, 0xC7, 0xC7, 0xC7}}},
        // A bytesPerLine short of the pixels: lines of the pixels' bytes.
        NibbleCase{"FourBitsShortBytesPerLine", 4, 4, 1, {0x12, 0x34, 0x56, 0x78}, {{0x12, 0x34, 0, 0}, {0x56, 0x78, 0, 0}}},
        NibbleCase{"TwoBitsZeroBytesPerLine", 2, 4, 0, {0x1B, 0xC1, 0xE4}, {{0x01, 0x23, 0, 0}, {0x32, 0x10, 0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Data that end early or lie ------------------------------------------------

TEST_F(PcxRuns, ATruncatedFileShowsItsUpperPart) {
    Bytes plain;
    for (int i = 0; i < 4 * 2 + 3; ++i) plain.push_back(static_cast<uint8_t>(i + 1));
    ASSERT_EQ(Load(PcxBytes().kind(8, 1).window(4, 4).encoded(plain).bytes()), 1);
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
    EXPECT_EQ(Row(0), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Row(1), (Bytes{5, 6, 7, 8}));
    EXPECT_EQ(Row(2), (Bytes{0, 0, 0, 0})) << "a line cut short is not stored";
    EXPECT_EQ(Row(3), (Bytes{0, 0, 0, 0}));

    // A line of 2 or 4 bits keeps the pixels its data gave before the end.
    ASSERT_EQ(Load(PcxBytes().kind(2, 1).window(40, 2).data({0xC1, 0xE4, 0xC2, 0x1B}).bytes()), 1);
    EXPECT_EQ(Row(0), Concat({{0x32, 0x10, 0x01, 0x23, 0x01, 0x23}, Repeat(14, 0)}));
    EXPECT_EQ(Row(1), Repeat(20, 0));
    ASSERT_EQ(Load(PcxBytes().kind(4, 1).window(40, 2).data({0x12, 0xC3, 0x34}).bytes()), 1);
    EXPECT_EQ(Row(0), Concat({{0x12, 0x34, 0x34, 0x34}, Repeat(16, 0)}));

    // Planar bits ORed in before the end stay.
    ASSERT_EQ(Load(PcxBytes().kind(1, 4).window(8, 2).data({0xC1, 0xFF, 0}).bytes()), 1);
    EXPECT_EQ(Pixel(0, 0), 1u);
    EXPECT_EQ(Pixel(7, 0), 1u);
    EXPECT_EQ(Pixel(0, 1), 0u);
}

TEST_F(PcxRuns, TheFileEndingAfterACountByteDropsTheRun) {
    ASSERT_EQ(Load(PcxBytes().kind(8, 1).window(4, 1).data({1, 2, 3, 0xC5}).bytes()), 1);
    EXPECT_EQ(Row(0), (Bytes{0, 0, 0, 0}));
}

struct HostileCase {
    const char* name;
    PcxBytes file;
};

class PcxHostile : public PcxTest, public ::testing::WithParamInterface<HostileCase> {};

// Loaded, whatever the data hold, and nothing is written outside the pixels
// (the sanitizer build watches for that).
TEST_P(PcxHostile, DecodesWithinThePixelArea) {
    PcxBytes file = GetParam().file;
    for (int i = 0; i < 300; ++i) file.data({0xFF, static_cast<uint8_t>(i)});
    EXPECT_EQ(Load(file.bytes()), 1);
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, PcxHostile,
    ::testing::Values(HostileCase{"PlanarHugeBytesPerLine", PcxBytes().kind(1, 4).window(8, 3).bytesPerLine(32767)},
                      HostileCase{"PlanarNegativeBytesPerLine", PcxBytes().kind(1, 3).window(8, 3).bytesPerLine(-2)},
                      HostileCase{"PackedHugeBytesPerLine", PcxBytes().kind(8, 1).window(3, 3).bytesPerLine(32767)},
                      HostileCase{"MonoHugeBytesPerLine", PcxBytes().kind(1, 1).window(9, 3).bytesPerLine(32767)},
                      HostileCase{"RgbHugeBytesPerLine", PcxBytes().kind(8, 3).window(5, 3).bytesPerLine(32767)},
                      HostileCase{"RgbShortBytesPerLine", PcxBytes().kind(8, 3).window(5, 3).bytesPerLine(1)},
                      HostileCase{"MonoZeroBytesPerLine", PcxBytes().kind(1, 1).window(17, 3).bytesPerLine(0)},
                      HostileCase{"TwoBitsHugeBytesPerLine", PcxBytes().kind(2, 1).window(13, 3).bytesPerLine(32767)},
                      HostileCase{"TwoBitsShortBytesPerLine", PcxBytes().kind(2, 1).window(33, 3).bytesPerLine(1)},
                      HostileCase{"FourBitsNegativeBytesPerLine", PcxBytes().kind(4, 1).window(9, 3).bytesPerLine(-7)},
                      HostileCase{"TwoBitsWidestWindow", PcxBytes().kind(2, 1).window(32767, 2)},
                      HostileCase{"FourBitsWidestWindow", PcxBytes().kind(4, 1).window(32767, 2)},
                      HostileCase{"NegativeWindow", PcxBytes().kind(8, 1).rawWindow(-20, -30, -18, -29)},
                      HostileCase{"WidestWindow", PcxBytes().kind(1, 4).window(32767, 2)},
                      HostileCase{"TallestWindow", PcxBytes().kind(8, 1).window(1, 32767)}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Steps at the end of the read buffer --------------------------------------

// The read buffer holds 32768 bytes from the end of the header on, so data
// byte 32767 is the last of the first fill.
constexpr size_t PCX_FIRST_FILL = 32768;

struct BufferEdgeCase {
    const char* name;
    uint8_t bits, planes;
    int width;
    size_t runAt;  // data index of the planted run's count byte
};

class PcxBufferEdge : public PcxTest, public ::testing::WithParamInterface<BufferEdgeCase> {};

// Literals up to runAt, a run of 5 of a value that looks like a count, then
// literals to the end of the picture; plane lines carry no fill.
TEST_P(PcxBufferEdge, AStepAcrossTheRefillIsTakenWhole) {
    const BufferEdgeCase& c = GetParam();
    const int planeLine = (c.width * c.bits + 7) / 8;
    const int line = planeLine * c.planes;
    const int height = static_cast<int>((PCX_FIRST_FILL + 4096) / static_cast<size_t>(line)) + 1;
    const size_t total = static_cast<size_t>(line) * static_cast<size_t>(height);
    auto literal = [](size_t i) { return static_cast<uint8_t>((i * 7 + 3) % 0xC0); };
    Bytes data, plain;
    for (size_t i = 0; i < c.runAt; ++i) data.push_back(literal(i));
    data.insert(data.end(), {0xC5, 0xC7});
    plain = data;
    plain.resize(c.runAt);
    plain.insert(plain.end(), 5, 0xC7);
    while (plain.size() < total) {
        data.push_back(literal(plain.size()));
        plain.push_back(data.back());
    }
    ASSERT_EQ(Load(PcxBytes().kind(c.bits, c.planes).window(c.width, height).bytesPerLine(int16_t(planeLine))
                       .data(data).bytes()),
              1);
    auto planeByte = [&](int y, int p, int j) { return plain[size_t(y) * size_t(line) + size_t(p * planeLine + j)]; };
    const Bytes packed = Packed();
    const BITMAPINFOHEADER info = Info();
    for (int y = 0; y < height; ++y) {
        const Bytes row = RowIn(packed, info, y);
        for (int x = 0; x < c.width; ++x) {
            uint32_t want = 0;
            if (c.bits == 8 && c.planes == 1) want = planeByte(y, 0, x);
            if (c.bits == 8 && c.planes == 3)
                want = (uint32_t{planeByte(y, 0, x)} << 16) | (uint32_t{planeByte(y, 1, x)} << 8) | planeByte(y, 2, x);
            if (c.bits == 1)
                for (int p = 0; p < c.planes; ++p) want |= uint32_t((planeByte(y, p, x / 8) >> (7 - x % 8)) & 1) << p;
            if (c.bits == 2 || c.bits == 4) {
                const int bit = x * c.bits;
                want = uint32_t(planeByte(y, 0, bit / 8) >> (8 - c.bits - bit % 8)) & ((1u << c.bits) - 1);
            }
            ASSERT_EQ(PixelIn(row, info, x), want) << "pixel " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, PcxBufferEdge,
    ::testing::Values(BufferEdgeCase{"PackedRunSplitByTheRefill", 8, 1, 256, PCX_FIRST_FILL - 1},
                      BufferEdgeCase{"PackedRunEndsTheFill", 8, 1, 256, PCX_FIRST_FILL - 2},
                      BufferEdgeCase{"PackedLiteralEndsTheFill", 8, 1, 256, PCX_FIRST_FILL},
                      BufferEdgeCase{"MonoRunSplitByTheRefill", 1, 1, 2048, PCX_FIRST_FILL - 1},
                      BufferEdgeCase{"TwoBitsRunSplitByTheRefill", 2, 1, 1024, PCX_FIRST_FILL - 1},
                      BufferEdgeCase{"FourBitsRunEndsTheFill", 4, 1, 512, PCX_FIRST_FILL - 2},
                      BufferEdgeCase{"RgbRunSplitByTheRefill", 8, 3, 250, PCX_FIRST_FILL - 1},
                      BufferEdgeCase{"PlanarRunSplitByTheRefill", 1, 4, 2000, PCX_FIRST_FILL - 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Every cut of a good file shows a part of the whole picture: no bit that the
// whole file leaves clear, and nothing that a longer cut takes back. Long
// lines of short steps, so that the cut falls everywhere within a line.
TEST_F(PcxRuns, EveryCutShowsAPartOfTheWholePicture) {
    Bytes plain;
    for (int i = 0; i < 400; ++i) plain.push_back(static_cast<uint8_t>(i % 5 == 0 ? 0x3C : (i * 73) ^ (i >> 2)));
    const PcxBytes files[] = {PcxBytes().kind(8, 1).window(40, 10).encoded(plain),
                              PcxBytes().kind(1, 4).window(200, 4).encoded(plain),
                              PcxBytes().kind(1, 1).window(300, 10).encoded(plain),
                              PcxBytes().kind(2, 1).window(150, 10).encoded(plain),
                              PcxBytes().kind(4, 1).window(75, 10).encoded(plain),
                              PcxBytes().kind(8, 3).window(40, 3).encoded(plain)};
    for (const PcxBytes& f : files) {
        Bytes whole = f.bytes();
        ASSERT_EQ(Load(whole), 1);
        const Bytes full = Packed();
        Bytes shorter(full.size(), 0);
        for (size_t n = 128; n <= whole.size(); ++n) {
            ASSERT_EQ(Load(Bytes(whole.begin(), whole.begin() + static_cast<long>(n))), 1);
            const Bytes cut = Packed();
            ASSERT_EQ(cut.size(), full.size());
            for (size_t k = 0; k < cut.size(); ++k) {
                ASSERT_EQ(cut[k] & ~full[k], 0) << "cut at " << n << ", byte " << k;
                ASSERT_EQ(shorter[k] & ~cut[k], 0) << "cut at " << n << ", byte " << k;
            }
            shorter = cut;
        }
    }
}

// Every cut of a good file of each kind is a definite result.
TEST_F(PcxRuns, EveryCutOfAGoodFileLoadsOrIsRefused) {
    Bytes plain;
    for (int i = 0; i < 96; ++i) plain.push_back(static_cast<uint8_t>(i * 37));
    const PcxBytes files[] = {PcxBytes().kind(8, 1).window(5, 6).encoded(plain).trailer(),
                              PcxBytes().kind(1, 4).window(20, 4).encoded(plain),
                              PcxBytes().kind(1, 1).window(30, 12).encoded(plain),
                              PcxBytes().kind(2, 1).window(15, 12).encoded(plain),
                              PcxBytes().kind(4, 1).window(7, 12).encoded(plain).encoding(0),
                              PcxBytes().kind(8, 3).window(4, 8).encoded(plain)};
    for (const PcxBytes& f : files) {
        Bytes whole = f.bytes();
        for (size_t n = 0; n <= whole.size(); ++n) {
            Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
            ASSERT_EQ(Load(cut), n < 128 ? 0 : 1) << "cut at " << n;
        }
    }
}

}  // namespace
