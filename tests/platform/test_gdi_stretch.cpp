// SPDX-License-Identifier: MIT
// StretchBlt: the mean of whole source pixels under HALFTONE, against
// hand-worked cases and against Pillow's BOX resize; the other modes' pick;
// clipping that leaves the mapping alone, so a scale drawn in bands is the
// scale drawn at once; and what it refuses.
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/reference_tools.h"
#include "support/test_support.h"

namespace {

using Pixels = std::vector<uint32_t>;  // row by row from the top

using testsupport::BitmapPixelsOf;

// A memory DC holding a bitmap of width x height: the given pixels, or black.
struct Canvas {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ standIn = 0;
    Canvas(int width, int height, const Pixels& pixels = {}) {
        dc = CreateCompatibleDC(0);
        if (pixels.empty()) {
            bitmap = CreateCompatibleBitmap(dc, width, height);
        } else {
            std::vector<uint8_t> bits;
            for (uint32_t p : pixels) {
                bits.push_back(p & 0xFF);
                bits.push_back((p >> 8) & 0xFF);
                bits.push_back((p >> 16) & 0xFF);
                bits.push_back(0);
            }
            BITMAPINFOHEADER h{40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            bitmap = CreateDIBitmap(dc, &h, CBM_INIT, bits.data(), reinterpret_cast<const BITMAPINFO*>(&h),
                                    DIB_RGB_COLORS);
        }
        standIn = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        SelectObject(dc, standIn);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
};

// A scale of the whole source onto the whole of a fresh destination.
Pixels Scaled(const Pixels& source, int width, int height, int toWidth, int toHeight, int mode) {
    Canvas from(width, height, source);
    Canvas to(toWidth, toHeight);
    SetStretchBltMode(to.dc, mode);
    EXPECT_TRUE(StretchBlt(to.dc, 0, 0, toWidth, toHeight, from.dc, 0, 0, width, height, SRCCOPY));
    return BitmapPixelsOf(to.bitmap);
}

uint32_t Grey(uint32_t v) { return v << 16 | v << 8 | v; }

using GdiStretch = testsupport::ShowTest;

struct StretchCase {
    const char* name;
    int width, height, toWidth, toHeight, mode;
    Pixels source, expected;
};

class GdiStretchCases : public GdiStretch, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(GdiStretchCases, GivesThePixelsWorkedOutByHand) {
    const StretchCase& c = GetParam();
    EXPECT_EQ(Scaled(c.source, c.width, c.height, c.toWidth, c.toHeight, c.mode), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Gdi, GdiStretchCases,
    ::testing::Values(
        // Halves: the mean of each 2 x 2 block, channel by channel, rounded.
        StretchCase{"HalftoneHalvesByBlocks", 4, 2, 2, 1, HALFTONE,
                    {0x000000, 0x0000FF, 0x102030, 0x102031, Grey(1), Grey(2), 0x405060, 0x405060},
                    {0x010141, 0x283848}},
        StretchCase{"HalftoneRoundsHalvesUp", 2, 1, 1, 1, HALFTONE, {Grey(0), Grey(1)}, {Grey(1)}},
        // Three into two: source 1's centre (1.5) lies on the line between
        // the two destination pixels and goes to the left one.
        StretchCase{"HalftoneGivesACentreOnTheLineToTheLeft", 3, 1, 2, 1, HALFTONE,
                    {Grey(30), Grey(60), Grey(200)}, {Grey(45), Grey(200)}},
        // Five into two: 0, 1 and 2 (centre 2.5 on the line) left, 3 and 4 right.
        StretchCase{"HalftoneFiveIntoTwo", 5, 1, 2, 1, HALFTONE,
                    {Grey(3), Grey(6), Grey(9), Grey(100), Grey(200)}, {Grey(6), Grey(150)}},
        // Enlarging: every destination pixel takes the one under its centre.
        StretchCase{"HalftoneEnlargesByThePixelUnderTheCentre", 2, 1, 5, 1, HALFTONE, {Grey(10), Grey(20)},
                    {Grey(10), Grey(10), Grey(20), Grey(20), Grey(20)}},
        StretchCase{"ColorOnColorPicksThePixelUnderTheCentre", 4, 1, 2, 1, COLORONCOLOR,
                    {Grey(1), Grey(2), Grey(3), Grey(4)}, {Grey(2), Grey(4)}},
        StretchCase{"TheDefaultModePicksToo", 3, 3, 1, 1, BLACKONWHITE,
                    {Grey(1), Grey(2), Grey(3), Grey(4), Grey(5), Grey(6), Grey(7), Grey(8), Grey(9)},
                    {Grey(5)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiStretch, ABandedScaleIsTheScaleDrawnAtOnce) {
    std::mt19937 random(27);
    const int w = 301, h = 203, tw = 97, th = 61;
    Pixels source(static_cast<size_t>(w) * h);
    for (uint32_t& p : source) p = random() & 0xFFFFFF;
    const Pixels whole = Scaled(source, w, h, tw, th, HALFTONE);

    Canvas from(w, h, source);
    Canvas to(tw, th);
    for (int top = 0; top < th; top += 7) {
        // A DC of its own a band, as its clip only ever narrows.
        HDC band = CreateCompatibleDC(0);
        HGDIOBJ standIn = SelectObject(band, to.bitmap);
        SetStretchBltMode(band, HALFTONE);
        EXPECT_EQ(IntersectClipRect(band, 0, top, tw, top + 7), SIMPLEREGION);
        EXPECT_TRUE(StretchBlt(band, 0, 0, tw, th, from.dc, 0, 0, w, h, SRCCOPY));
        SelectObject(band, standIn);
        DeleteDC(band);
    }
    EXPECT_EQ(BitmapPixelsOf(to.bitmap), whole);
}

TEST_F(GdiStretch, AClipLeavesWhatLiesOutsideItAlone) {
    Canvas from(4, 4, Pixels(16, Grey(9)));
    Canvas to(4, 4, Pixels(16, Grey(1)));
    SetStretchBltMode(to.dc, HALFTONE);
    SetWindowOrg(to.dc, -1, 0);  // logical x 0 is device x 1
    EXPECT_EQ(IntersectClipRect(to.dc, 0, 1, 2, 3), SIMPLEREGION);
    EXPECT_TRUE(StretchBlt(to.dc, -1, 0, 4, 4, from.dc, 0, 0, 4, 4, SRCCOPY));
    const uint32_t o = Grey(1), n = Grey(9);
    EXPECT_EQ(BitmapPixelsOf(to.bitmap), (Pixels{o, o, o, o, o, n, n, o, o, n, n, o, o, o, o, o}));
    EXPECT_EQ(IntersectClipRect(to.dc, 5, 0, 6, 4), NULLREGION);
}

TEST_F(GdiStretch, WhatItRefuses) {
    Canvas from(4, 4);
    Canvas to(2, 2);
    EXPECT_FALSE(StretchBlt(to.dc, 0, 0, 2, 2, from.dc, 1, 0, 4, 4, SRCCOPY)) << "source beyond the bitmap";
    EXPECT_FALSE(StretchBlt(to.dc, 0, 0, 2, 2, from.dc, 0, -1, 4, 4, SRCCOPY)) << "source above the bitmap";
    EXPECT_FALSE(StretchBlt(to.dc, 0, 0, -2, 2, from.dc, 0, 0, 4, 4, SRCCOPY)) << "a mirrored destination";
    EXPECT_FALSE(StretchBlt(to.dc, 0, 0, 2, 2, from.dc, 0, 0, 0, 4, SRCCOPY)) << "an empty source";
    EXPECT_FALSE(StretchBlt(to.dc, 0, 0, 2, 2, to.dc, 0, 0, 2, 2, SRCCOPY)) << "a bitmap onto itself";
    EXPECT_FALSE(StretchBlt(to.dc, 0, 0, 2, 2, from.dc, 0, 0, 4, 4, 0)) << "another raster operation";
    EXPECT_EQ(SetStretchBltMode(to.dc, 5), 0);
    EXPECT_EQ(CreateCompatibleBitmap(to.dc, 0, 5), 0);
}

TEST_F(GdiStretch, ABitmapPastTheCeilingIsRefusedAndCountsNothing) {
    platform::MemoryLimits limits;
    limits.maxBlock = 1000;
    platform::SetMemoryLimits(limits);
    EXPECT_EQ(CreateCompatibleBitmap(0, 16, 16), 0);  // 1024 bytes
    HBITMAP fits = CreateCompatibleBitmap(0, 10, 25);
    EXPECT_NE(fits, 0);
    EXPECT_EQ(BitmapPixelsOf(fits), Pixels(250, 0));
    DeleteObject(fits);
    platform::SetMemoryLimits(platform::MemoryLimits{});
}

// Writes the pixels as a binary PPM for the reference to read.
std::string WritePpm(const std::string& name, const Pixels& pixels, int width, int height) {
    testsupport::Bytes b;
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    b.assign(header.begin(), header.end());
    for (uint32_t p : pixels) {
        b.push_back((p >> 16) & 0xFF);
        b.push_back((p >> 8) & 0xFF);
        b.push_back(p & 0xFF);
    }
    return testsupport::WriteFile(name, b);
}

struct ReferenceCase {
    const char* name;
    int width, height, toWidth, toHeight;
    bool noise;  // random pixels; else smooth ramps with an edge
};

class GdiStretchReference : public GdiStretch, public ::testing::WithParamInterface<ReferenceCase> {};

// Pillow's BOX filter takes, for each destination pixel, the source pixels
// whose centres it covers, each with the same weight; it rounds after each
// axis, so the two may differ by one. Random pixels catch any pixel counted
// towards the wrong destination pixel; destination sides of odd length put no
// source centre on a line between two, where the reference's floating point
// may fall either way.
TEST_P(GdiStretchReference, IsWithinOneOfPillowsBox) {
    const std::string python = testsupport::PillowPython();
    if (python.empty()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    const ReferenceCase& c = GetParam();
    std::mt19937 random(2027);
    Pixels source(static_cast<size_t>(c.width) * c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            uint32_t v;
            if (c.noise) {
                v = random() & 0xFFFFFF;
            } else {
                v = (static_cast<uint32_t>(x * 255 / c.width) << 16) | (static_cast<uint32_t>(y * 255 / c.height) << 8) |
                    (x > c.width / 3 ? 0xF0u : 0x10u);
            }
            source[static_cast<size_t>(y) * c.width + x] = v;
        }
    const std::string in = WritePpm("source.ppm", source, c.width, c.height);
    const std::string out = testsupport::ScratchDir() + "/box.ppm";
    ASSERT_TRUE(testsupport::Runs(python + " -c \"import sys; from PIL import Image; Image.open(sys.argv[1])" +
                                  ".resize((int(sys.argv[3]), int(sys.argv[4])), Image.BOX).save(sys.argv[2])\" '" +
                                  in + "' '" + out + "' " + std::to_string(c.toWidth) + " " +
                                  std::to_string(c.toHeight)));
    const testsupport::RgbPicture box = testsupport::ReadPpm(out);
    ASSERT_EQ(box.width, c.toWidth);
    ASSERT_EQ(box.height, c.toHeight);
    const Pixels ours = Scaled(source, c.width, c.height, c.toWidth, c.toHeight, HALFTONE);
    testsupport::ExpectPixelsNear(ours.data(), testsupport::PackedRgb(box), c.toWidth, 1);
}

INSTANTIATE_TEST_SUITE_P(Gdi, GdiStretchReference,
                         ::testing::Values(ReferenceCase{"NoiseByWholeFactors", 404, 300, 101, 75, true},
                                           ReferenceCase{"NoiseByUnevenFactors", 1003, 757, 331, 247, true},
                                           ReferenceCase{"NoiseBarelySmaller", 517, 389, 509, 383, true},
                                           ReferenceCase{"NoiseOnThreads", 2400, 1800, 1023, 767, true},
                                           ReferenceCase{"RampsToEvenSides", 1600, 1200, 1024, 768, false},
                                           ReferenceCase{"RampsOfAStripe", 3000, 40, 500, 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
