// SPDX-License-Identifier: MIT
// CreateDIBitmap's vector kernels and its threaded bands against the plain
// loops on one thread: the same pixels at every depth they cover, at every
// row width up to 40 and some wider, with the data cut anywhere by the end of
// their global block.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing.h"
#include "support/test_support.h"

using testsupport::Bytes;
using testsupport::Put32;

namespace {

using Pixels = std::vector<uint32_t>;
using platform::DibKernels;

// A picture of random pixels. Its colour table is shorter than the depth
// allows, so that some indices have no entry (black), and entry 0 is not
// black, so that what stands for missing data is told apart.
struct Picture {
    BITMAPINFOHEADER header{};
    Bytes info;  // the header, masks and colour table
    Bytes bits;
};

struct Depth {
    const char* name;
    uint16_t bits;
    uint32_t compression;
    uint32_t masks[3] = {};  // BI_BITFIELDS: red, green, blue
};

Picture RandomPicture(const Depth& depth, int32_t width, int32_t height, std::mt19937& random) {
    Picture p;
    p.header.biSize = 40;
    p.header.biWidth = width;
    p.header.biHeight = height;
    p.header.biPlanes = 1;
    p.header.biBitCount = depth.bits;
    p.header.biCompression = depth.compression;
    const uint32_t colors = depth.bits <= 8 ? (1u << depth.bits) - (1u << depth.bits) / 4 : 0;
    p.header.biClrUsed = colors;
    p.info.resize(sizeof p.header);
    std::memcpy(p.info.data(), &p.header, sizeof p.header);
    if (depth.compression == BI_BITFIELDS)
        for (uint32_t m : depth.masks) Put32(p.info, m);
    for (uint32_t i = 0; i < colors; ++i) Put32(p.info, (random() & 0xFFFFFF) | 0x010101);
    const size_t rowBytes = (static_cast<size_t>(width) * depth.bits + 31) / 32 * 4;
    p.bits.resize(rowBytes * static_cast<size_t>(height < 0 ? -height : height));
    for (uint8_t& b : p.bits) b = static_cast<uint8_t>(random());
    return p;
}

class DibKernelTest : public testsupport::ShowTest {
protected:
    void SetUp() override {
        ShowTest::SetUp();
        screen = GetDC(0);
        ASSERT_NE(screen, 0);
    }
    void TearDown() override {
        platform::SetDibConversion(platform::WidestDibKernels(), true);
        platform::SetDibThreadSizes(0, 0);
        ReleaseDC(0, screen);
        ShowTest::TearDown();
    }

    // The picture converted the given way, its data in a global block of
    // their first blockBytes bytes: a read past the block is caught under the
    // address sanitizer, and what the block does not hold reads as missing.
    Pixels Convert(const Picture& p, size_t blockBytes, DibKernels kernels, bool threads) {
        platform::SetDibConversion(kernels, threads);
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(blockBytes));
        auto* bits = static_cast<uint8_t*>(GlobalLock(block));
        if (blockBytes) std::memcpy(bits, p.bits.data(), blockBytes);
        HBITMAP bitmap = CreateDIBitmap(screen, &p.header, CBM_INIT, bits,
                                        reinterpret_cast<const BITMAPINFO*>(p.info.data()), DIB_RGB_COLORS);
        int w = 0;
        int h = 0;
        const uint32_t* px = platform::BitmapPixels(bitmap, &w, &h);
        Pixels out = px ? Pixels(px, px + static_cast<size_t>(w) * h) : Pixels{};
        DeleteObject(bitmap);
        GlobalUnlock(block);
        GlobalFree(block);
        return out;
    }

    HDC screen = 0;
};

// The depths with kernels, the masks that stand for BI_RGB and take its
// kernel, and some that the kernels must leave to the plain loops.
const Depth DEPTHS[] = {
    {"OneBit", 1, BI_RGB},
    {"FourBits", 4, BI_RGB},
    {"EightBits", 8, BI_RGB},
    {"SixteenBits", 16, BI_RGB},
    {"TwentyFourBits", 24, BI_RGB},
    {"ThirtyTwoBits", 32, BI_RGB},
    {"ThirtyTwoBitsPlainMasks", 32, BI_BITFIELDS, {0xFF0000, 0x00FF00, 0x0000FF}},
    {"ThirtyTwoBitsTenTenTen", 32, BI_BITFIELDS, {0x3FF00000, 0x000FFC00, 0x000003FF}},
    {"SixteenBitsFiveSixFive", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}},
};

struct KernelCase {
    DibKernels kernels;
    Depth depth;
};

void PrintTo(const Depth& d, std::ostream* os) { *os << d.name; }
void PrintTo(const KernelCase& c, std::ostream* os) {
    *os << (c.kernels == DibKernels::Avx2 ? "AVX2 " : "SSSE3 ") << c.depth.name;
}

class KernelsAgainstPlain : public DibKernelTest, public ::testing::WithParamInterface<KernelCase> {};

TEST_P(KernelsAgainstPlain, GiveThePlainPixelsAtEveryWidthAndCut) {
    const KernelCase c = GetParam();
    if (platform::WidestDibKernels() < c.kernels) GTEST_SKIP() << "this processor does not run these kernels";
    std::mt19937 random(c.depth.bits * 7 + static_cast<int>(c.kernels));
    std::vector<int32_t> widths;
    for (int32_t w = 1; w <= 40; ++w) widths.push_back(w);
    widths.insert(widths.end(), {63, 64, 65, 97, 255, 1001});
    for (int32_t width : widths) {
        // Three rows, the odd widths stored top-down.
        const Picture p = RandomPicture(c.depth, width, width % 2 ? -3 : 3, random);
        const size_t all = p.bits.size();
        const size_t row = all / 3;
        // The whole data, the last byte missing, and the last row cut in
        // its middle and after its first byte.
        for (size_t cut : {all, all - 1, 2 * row + row / 2, 2 * row + 1}) {
            const Pixels plain = Convert(p, cut, DibKernels::Plain, false);
            ASSERT_EQ(plain.size(), static_cast<size_t>(width) * 3);
            ASSERT_EQ(Convert(p, cut, c.kernels, false), plain) << "width " << width << ", " << cut << " bytes";
        }
    }
}

std::vector<KernelCase> KernelCases() {
    std::vector<KernelCase> cases;
    for (DibKernels k : {DibKernels::Ssse3, DibKernels::Avx2})
        for (const Depth& d : DEPTHS) cases.push_back({k, d});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Gdi, KernelsAgainstPlain, ::testing::ValuesIn(KernelCases()), [](const auto& info) {
    return std::string(info.param.kernels == DibKernels::Avx2 ? "Avx2" : "Ssse3") + info.param.depth.name;
});

// ---- Threads ---------------------------------------------------------------------

class ThreadedAgainstOneThread : public DibKernelTest, public ::testing::WithParamInterface<Depth> {};

TEST_P(ThreadedAgainstOneThread, GiveTheSamePixelsJustBelowAndAboveTheThreshold) {
    const Depth depth = GetParam();
    std::mt19937 random(depth.bits);
    const int32_t width = 1021;
    const auto below = static_cast<int32_t>((platform::DIB_THREADED_PIXELS - 1) / width);
    const bool cores = std::thread::hardware_concurrency() > 1;
    for (int32_t height : {below, below + 1}) {
        const bool threaded = static_cast<uint64_t>(width) * height >= platform::DIB_THREADED_PIXELS;
        const Picture p = RandomPicture(depth, width, height, random);
        const size_t all = p.bits.size();
        // The whole data, and a block that ends inside a row halfway up:
        // the rows above read as missing.
        for (size_t cut : {all, all / 2 + 7}) {
            const Pixels alone = Convert(p, cut, DibKernels::Plain, false);
            EXPECT_EQ(platform::LastDibConversionThreads(), 1);
            EXPECT_EQ(Convert(p, cut, DibKernels::Plain, true), alone) << height << " rows, " << cut << " bytes";
            EXPECT_EQ(platform::LastDibConversionThreads() > 1, threaded && cores);
            EXPECT_EQ(Convert(p, cut, platform::WidestDibKernels(), true), alone) << height << " rows, " << cut << " bytes";
            EXPECT_EQ(platform::LastDibConversionThreads() > 1, threaded && cores);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Gdi, ThreadedAgainstOneThread, ::testing::ValuesIn(DEPTHS),
                         [](const auto& info) { return std::string(info.param.name); });

// The fuzz targets' pictures are small: lowered sizes give them bands of a
// few rows, heights that do not divide among the threads included, no more
// threads than rows, and the defaults come back.
TEST_F(DibKernelTest, LoweredThreadSizesSplitSmallPicturesIntoBandsOfTheSamePixels) {
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    if (cores < 3) GTEST_SKIP() << "fewer than three cores: no bands to compare";
    std::mt19937 random(7);
    platform::SetDibThreadSizes(256, 64);
    const struct {
        int32_t width, height;
    } sizes[] = {{37, 7}, {37, 10}, {37, -13}, {203, 2}, {203, -3}};
    for (const auto& size : sizes) {
        const Picture p = RandomPicture(DEPTHS[4], size.width, size.height, random);
        const Pixels alone = Convert(p, p.bits.size(), DibKernels::Plain, false);
        EXPECT_EQ(Convert(p, p.bits.size(), platform::WidestDibKernels(), true), alone) << size.height << " rows";
        const int rows = size.height < 0 ? -size.height : size.height;
        const int bands = std::min({cores, size.width * rows / 64, platform::DIB_MAX_THREADS, rows});
        EXPECT_EQ(platform::LastDibConversionThreads(), bands) << size.height << " rows";
    }
    platform::SetDibThreadSizes(0, 0);
    const Picture p = RandomPicture(DEPTHS[4], 37, 10, random);
    Convert(p, p.bits.size(), platform::WidestDibKernels(), true);
    EXPECT_EQ(platform::LastDibConversionThreads(), 1);
}

// ---- Rows converted when first drawn -------------------------------------------

// A bitmap made with CBM_DEFERRED holds, wherever it is drawn from or read,
// the pixels of one converted at once: bands of rows and columns blitted or
// stretched out in any order,
// overlapping and cut by the bitmap's edges, and what is left once the
// block of the data is freed or moved under it (it is converted first, so
// the address sanitizer sees no read of the freed block).
class DeferredAgainstAtOnce : public DibKernelTest, public ::testing::WithParamInterface<Depth> {
protected:
    // rows first..end - 1 (from the top) of bitmap, through BitBlt into a
    // bitmap of their own.
    // Columns x0..x1 - 1 (x1 0: all) of rows first..end - 1 (from the top)
    // of bitmap, through BitBlt or StretchBlt into a bitmap of their own.
    Pixels Band(HBITMAP bitmap, int width, int first, int end, bool stretch = false, int x0 = 0, int x1 = 0) {
        if (x1 == 0) x1 = width;
        width = x1 - x0;
        BITMAPINFOHEADER h{};
        h.biSize = 40;
        h.biWidth = width;
        h.biHeight = end - first;
        h.biPlanes = 1;
        h.biBitCount = 24;
        HBITMAP band = CreateDIBitmap(screen, &h, 0, nullptr, nullptr, DIB_RGB_COLORS);
        HDC from = CreateCompatibleDC(screen);
        HDC to = CreateCompatibleDC(screen);
        HGDIOBJ oldFrom = SelectObject(from, bitmap);
        HGDIOBJ oldTo = SelectObject(to, band);
        // Wider than the bitmap: only what it has is copied.
        if (stretch)
            StretchBlt(to, 0, 0, width, end - first, from, x0, first, width, end - first, SRCCOPY);
        else
            BitBlt(to, 0, 0, width + 3, end - first, from, x0, first, SRCCOPY);
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        int w = 0;
        int rows = 0;
        const uint32_t* px = platform::BitmapPixels(band, &w, &rows);
        Pixels out(px, px + static_cast<size_t>(w) * rows);
        DeleteObject(band);
        return out;
    }
};

TEST_P(DeferredAgainstAtOnce, GiveTheSamePixelsWhereverTheyAreReadFirst) {
    const Depth depth = GetParam();
    std::mt19937 random(depth.bits + 11);
    // Tall enough for the visible part to take threads, then short ones
    // stored either way up; each with its last rows missing.
    const struct {
        int32_t width, height;
    } sizes[] = {{1021, 2100}, {37, 11}, {37, -11}};
    for (const auto& size : sizes) {
        const Picture p = RandomPicture(depth, size.width, size.height, random);
        const int rows = size.height < 0 ? -size.height : size.height;
        const size_t cut = p.bits.size() - p.bits.size() / rows - 1;
        const Pixels whole = Convert(p, cut, DibKernels::Plain, false);
        auto expected = [&](int first, int end, int x0 = 0, int x1 = 0) {
            if (x1 == 0) x1 = size.width;
            Pixels out;
            for (int y = first; y < end; ++y)
                out.insert(out.end(), whole.begin() + static_cast<ptrdiff_t>(y) * size.width + x0,
                           whole.begin() + static_cast<ptrdiff_t>(y) * size.width + x1);
            return out;
        };
        for (int ending = 0; ending < 2; ++ending) {
            platform::SetDibConversion(platform::WidestDibKernels(), true);
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(cut));
            auto* bits = static_cast<uint8_t*>(GlobalLock(block));
            std::memcpy(bits, p.bits.data(), cut);
            HBITMAP bitmap = CreateDIBitmap(screen, &p.header, CBM_INIT | platform::CBM_DEFERRED, bits,
                                            reinterpret_cast<const BITMAPINFO*>(p.info.data()), DIB_RGB_COLORS);
            ASSERT_NE(bitmap, 0);
            GlobalUnlock(block);
            const int a = rows / 3;
            const int b = rows / 2;
            // Columns first, starting and ending inside a byte of the
            // smaller depths, then a span beside them, then whole rows.
            const int c = size.width / 3 + 1;
            const int e = size.width / 2 + 3;
            EXPECT_EQ(Band(bitmap, size.width, a, b + 2, false, c, e), expected(a, b + 2, c, e)) << size.height;
            EXPECT_EQ(Band(bitmap, size.width, a + 1, b, true, 1, c - 1), expected(a + 1, b, 1, c - 1)) << size.height;
            EXPECT_EQ(Band(bitmap, size.width, 0, b, false, e, size.width), expected(0, b, e, size.width)) << size.height;
            EXPECT_EQ(Band(bitmap, size.width, a, b, true), expected(a, b)) << size.height << " rows";
            EXPECT_EQ(Band(bitmap, size.width, 0, a + 2), expected(0, a + 2)) << size.height << " rows";
            EXPECT_EQ(Band(bitmap, size.width, b - 1, rows), expected(b - 1, rows)) << size.height << " rows";
            if (ending == 0) {
                GlobalFree(block);
            } else {
                GlobalReAlloc(block, static_cast<DWORD>(cut) * 2, GMEM_MOVEABLE);
                GlobalFree(block);
            }
            int w = 0;
            int h = 0;
            const uint32_t* px = platform::BitmapPixels(bitmap, &w, &h);
            EXPECT_EQ(Pixels(px, px + static_cast<size_t>(w) * h), whole) << size.height << " rows";
            DeleteObject(bitmap);
        }
    }
}

// Rows never drawn need nothing from the data: a bitmap deleted with rows
// left, after or before its data, reads none of them.
TEST_F(DibKernelTest, DeferredBitmapDeletedWithRowsLeftReadsNoMore) {
    std::mt19937 random(3);
    const Picture p = RandomPicture(DEPTHS[4], 64, 64, random);
    for (bool dataFirst : {false, true}) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(p.bits.size()));
        auto* bits = static_cast<uint8_t*>(GlobalLock(block));
        std::memcpy(bits, p.bits.data(), p.bits.size());
        HBITMAP bitmap = CreateDIBitmap(screen, &p.header, CBM_INIT | platform::CBM_DEFERRED, bits,
                                        reinterpret_cast<const BITMAPINFO*>(p.info.data()), DIB_RGB_COLORS);
        ASSERT_NE(bitmap, 0);
        GlobalUnlock(block);
        if (dataFirst) GlobalFree(block);
        EXPECT_TRUE(DeleteObject(bitmap));
        if (!dataFirst) GlobalFree(block);
    }
}

INSTANTIATE_TEST_SUITE_P(Gdi, DeferredAgainstAtOnce, ::testing::ValuesIn(DEPTHS),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
