// SPDX-License-Identifier: MIT
// The pixel data: depths, packets, placement by origin and interleave, and
// the early stop.
#include <vector>

#include "tga/tga_builder.h"
#include "shell/show_state.h"

namespace {

using tgatest::Rgb;
using tgatest::TgaBytes;
using tgatest::TgaTest;
using testsupport::Bytes;

// ---- Pixels and packets -------------------------------------------------------

struct PixelCase {
    const char* name;
    TgaBytes file;
    std::vector<uint32_t> pixels;  // file order: first row first, each from the left
};
void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }


class TgaPixels : public TgaTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(TgaPixels, DecodeToTheirColours) {
    const PixelCase& c = GetParam();
    ASSERT_EQ(Load(c.file.padded()), 1);
    const int width = c.file.header[12];  // the cases are narrow
    for (size_t i = 0; i < c.pixels.size(); ++i) {
        const int x = static_cast<int>(i) % width, r = static_cast<int>(i) / width;
        EXPECT_EQ(Pixel(x, r), c.pixels[i]) << "pixel " << x << " of row " << r;
    }
}

const uint32_t RED = Rgb(248, 0, 0), GREEN = Rgb(0, 248, 0), BLUE = Rgb(0, 0, 248);
const uint32_t A = Rgb(3, 2, 1), B = Rgb(6, 5, 4), C = Rgb(9, 8, 7);
const Bytes BYTES_A = {1, 2, 3}, BYTES_B = {4, 5, 6}, BYTES_C = {7, 8, 9};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Entry 7 of an eight-entry map: blue 10, green 20, red 30; the others white.
TgaBytes Mapped(uint8_t type, uint16_t width) {
    Bytes entries(24, 0xFF);
    entries[21] = 10;
    entries[22] = 20;
    entries[23] = 30;
    return TgaBytes().type(type).size(width, 1).depth(8).map(0, 8, 24, entries);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TgaPixels,
    ::testing::Values(
        PixelCase{"Grey8", TgaBytes().type(3).size(2, 1).depth(8).data({0, 77}), {0, Rgb(77, 77, 77)}},
        PixelCase{"Bgr24", TgaBytes().type(2).size(2, 1).depth(24).data(Concat({BYTES_A, BYTES_B})), {A, B}},
        PixelCase{"Bgra32AlphaIgnored",
                  TgaBytes().type(2).size(2, 1).depth(32).data({1, 2, 3, 0, 4, 5, 6, 255}),
                  {A, B}},
        PixelCase{"Rgb16", TgaBytes().type(2).size(4, 1).depth(16).data({0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x00, 0x80}),
                  {RED, GREEN, BLUE, 0}},
        PixelCase{"Rgb15", TgaBytes().type(2).size(2, 1).depth(15).data({0xFF, 0x7F, 0xFF, 0xFF}),
                  {Rgb(248, 248, 248), Rgb(248, 248, 248)}},
        PixelCase{"RunPacket", TgaBytes().type(10).size(5, 1).depth(24).data(Concat({{0x83}, BYTES_A, {0x00}, BYTES_B})),
                  {A, A, A, A, B}},
        PixelCase{"RawPacket", TgaBytes().type(10).size(3, 1).depth(24).data(Concat({{0x02}, BYTES_A, BYTES_B, BYTES_C})),
                  {A, B, C}},
        // A run that starts two pixels before the end of the first row goes on
        // into the second, and so does a raw packet.
        PixelCase{"PacketsCrossRows",
                  TgaBytes().type(10).size(3, 3).depth(24).data(
                      Concat({{0x00}, BYTES_C, {0x83}, BYTES_A, {0x03}, BYTES_B, BYTES_C, BYTES_B, BYTES_C})),
                  {C, A, A, A, A, B, C, B, C}},
        PixelCase{"RunOf16Bit", TgaBytes().type(10).size(3, 1).depth(16).data({0x82, 0xE0, 0x03}), {GREEN, GREEN, GREEN}},
        PixelCase{"RunOf32Bit", TgaBytes().type(10).size(2, 1).depth(32).data({0x81, 1, 2, 3, 9}), {A, A}},
        // A grey file's 16-bit pixels: a grey level, then alpha.
        PixelCase{"GreyWithAlpha16", TgaBytes().type(3).size(2, 1).depth(16).data({77, 255, 9, 0}),
                  {Rgb(77, 77, 77), Rgb(9, 9, 9)}},
        PixelCase{"GreyWithAlpha16Runs", TgaBytes().type(11).size(3, 1).depth(16).data({0x81, 50, 128, 0x00, 60, 7}),
                  {Rgb(50, 50, 50), Rgb(50, 50, 50), Rgb(60, 60, 60)}},
        PixelCase{"GreyRuns", TgaBytes().type(11).size(4, 1).depth(8).data({0x81, 50, 0x01, 60, 70}),
                  {Rgb(50, 50, 50), Rgb(50, 50, 50), Rgb(60, 60, 60), Rgb(70, 70, 70)}},
        PixelCase{"MappedPixel", Mapped(1, 2).data({7, 0}), {Rgb(30, 20, 10), 0xFFFFFF}},
        PixelCase{"MappedRun", Mapped(9, 4).data({0x82, 7, 0x00, 1}),
                  {Rgb(30, 20, 10), Rgb(30, 20, 10), Rgb(30, 20, 10), 0xFFFFFF}},
        PixelCase{"Mapped16BitIndex", Mapped(1, 1).depth(16).data({7, 0}), {Rgb(30, 20, 10)}},
        // Descriptor bit 4: each row's first pixel is its rightmost, raw or
        // in packets, mapped or not; the alignment's columns stay black.
        PixelCase{"RightToLeft", TgaBytes().type(2).size(2, 1).depth(24).descriptor(0x10).data(Concat({BYTES_A, BYTES_B})),
                  {B, A}},
        PixelCase{"RightToLeftPacketsCrossRows",
                  TgaBytes().type(10).size(3, 2).depth(24).descriptor(0x10).data(
                      Concat({{0x00}, BYTES_C, {0x81}, BYTES_A, {0x01}, BYTES_B, BYTES_C, {0x00}, BYTES_A})),
                  {A, A, C, A, C, B}},
        PixelCase{"RightToLeftMappedRun", Mapped(9, 5).descriptor(0x10).data({0x82, 7, 0x01, 1, 2}),
                  {0xFFFFFF, 0xFFFFFF, Rgb(30, 20, 10), Rgb(30, 20, 10), Rgb(30, 20, 10)}},
        PixelCase{"RightToLeftGrey", TgaBytes().type(3).size(3, 1).depth(8).descriptor(0x10).data({1, 2, 3}),
                  {Rgb(3, 3, 3), Rgb(2, 2, 2), Rgb(1, 1, 1)}},
        PixelCase{"RightToLeftRgb16", TgaBytes().type(2).size(2, 1).depth(16).descriptor(0x10).data({0x00, 0x7C, 0x1F, 0x00}),
                  {BLUE, RED}}),
    [](const auto& info) { return info.param.name; });

// ---- Placement ------------------------------------------------------------------

struct PlacementCase {
    const char* name;
    uint8_t descriptor;
    std::vector<int> lines;  // the picture line that each file row holds, from the origin edge
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }


class TgaPlacement : public TgaTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(TgaPlacement, PutsEachFileRowOnItsLine) {
    const PlacementCase& c = GetParam();
    const auto height = static_cast<int>(c.lines.size());
    // File row y: two grey pixels 10y + 1 and 10y + 2.
    TgaBytes picture = TgaBytes().type(3).size(2, static_cast<uint16_t>(height)).depth(8).descriptor(c.descriptor);
    for (int y = 0; y < height; ++y) picture.data({static_cast<uint8_t>(10 * y + 1), static_cast<uint8_t>(10 * y + 2)});
    ASSERT_EQ(Load(picture.padded()), 1);
    const bool fromTop = (c.descriptor & 0x20) != 0;
    const int first = (c.descriptor & 0x10) != 0 ? 1 : 0;  // the column of a row's first pixel
    for (int y = 0; y < height; ++y) {
        const int r = fromTop ? height - 1 - c.lines[y] : c.lines[y];
        const uint8_t v = static_cast<uint8_t>(10 * y + 1);
        EXPECT_EQ(Pixel(first, r), Rgb(v, v, v)) << "file row " << y << " in DIB row " << r;
        EXPECT_EQ(Pixel(1 - first, r), Rgb(v + 1, v + 1, v + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Descriptors, TgaPlacement,
    ::testing::Values(PlacementCase{"BottomUp", 0x00, {0, 1, 2}}, PlacementCase{"TopDown", 0x20, {0, 1, 2}},
                      PlacementCase{"TwoWayOfFive", 0x40, {0, 2, 4, 1, 3}},
                      PlacementCase{"TwoWayOfOne", 0x40, {0}},
                      PlacementCase{"FourWayOfSix", 0x80, {0, 4, 1, 5, 2, 3}},
                      PlacementCase{"FourWayOfEight", 0x80, {0, 4, 1, 5, 2, 6, 3, 7}},
                      PlacementCase{"FourWayOfThree", 0x80, {0, 1, 2}},
                      PlacementCase{"FourWayOfNine", 0x80, {0, 4, 8, 1, 5, 2, 6, 3, 7}},
                      PlacementCase{"Bits3MeanNone", 0xC0, {0, 1, 2, 3}},
                      PlacementCase{"TwoWayFromTheTop", 0x60, {0, 2, 4, 1, 3}},
                      PlacementCase{"FourWayFromTheTop", 0xA0, {0, 4, 1, 5, 2, 3}},
                      PlacementCase{"RightToLeft", 0x10, {0, 1, 2}},
                      PlacementCase{"RightToLeftFromTheTop", 0x30, {0, 1, 2}},
                      PlacementCase{"RightToLeftTwoWay", 0x50, {0, 2, 4, 1, 3}},
                      PlacementCase{"RightToLeftFourWayFromTheTop", 0xB0, {0, 4, 1, 5, 2, 3}}),
    [](const auto& info) { return info.param.name; });

// ---- Stopping early -------------------------------------------------------------

class TgaAbort : public TgaTest {};

TEST_F(TgaAbort, WhileRequestedOnlyTheFirstRowIsDecoded) {
    // Rows of 4 pixels need no padding in the DIB, so that bottom-up ones are
    // read ahead in blocks; what was read past the first row goes again.
    for (uint16_t width : {2, 4}) {
        for (uint8_t descriptor : {0x00, 0x20}) {
            TgaBytes picture = TgaBytes().type(2).size(width, 100).depth(24).descriptor(descriptor).data(
                Bytes(300u * width, 0x40));
            Show.abortRequested = 1;
            ASSERT_EQ(Load(picture.bytes()), 1) << "a stopped picture is shown like a loaded one";
            EXPECT_EQ(Show.abortRequested, 1) << "only read";
            EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
            const int first = descriptor ? 99 : 0;
            for (int r = 0; r < 100; ++r)
                EXPECT_EQ(Pixel(width - 1, r), r == first ? Rgb(64, 64, 64) : 0u) << width << " wide, row " << r;
        }
    }
}

TEST_F(TgaAbort, APacketLeftOpenDoesNotReachTheNextPicture) {
    Show.abortRequested = 1;
    // A run of four over a 2 x 2 picture: stopped after the first row, with
    // two pixels of the run still to come.
    ASSERT_EQ(Load(TgaBytes().type(10).size(2, 2).depth(24).data(Concat({{0x83}, BYTES_A})).padded()), 1);
    // The next picture starts with a packet header of its own.
    ASSERT_EQ(Load(TgaBytes().type(10).size(2, 1).depth(24).data(Concat({{0x01}, BYTES_B, BYTES_C})).padded()), 1);
    EXPECT_EQ(Pixel(0, 0), B);
    EXPECT_EQ(Pixel(1, 0), C);
}

}  // namespace
