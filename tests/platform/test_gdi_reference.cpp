// SPDX-License-Identifier: MIT
// CreateDIBitmap against netpbm's bmptopnm on bitmaps someone else wrote:
// every depth we take, top-down rows, odd widths and both RLE kinds.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "support/reference_tools.h"
#include "support/test_support.h"

namespace {

using testsupport::Bytes;

class GdiReference : public testsupport::ShowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(GdiReference, MatchesAnotherDecoder) {
    const std::string path = testsupport::CorpusPath(std::string("bmp/") + GetParam());
    // The other decoder's picture comes first. If the tools are absent it is empty, and the test
    // is skipped before anything is allocated.
    const testsupport::RgbPicture netpbm = testsupport::NetpbmBmp(path);
    const std::vector<uint32_t> expected = testsupport::PackedRgb(netpbm);
    if (expected.empty()) GTEST_SKIP() << "netpbm (bmptopnm, ppmtoppm) is not available";

    // The whole file in a global block, as the viewer hands it over.
    Bytes file = testsupport::ReadFileBytes(path);
    // There must be more than the 14-byte file header and the 40-byte info header before fields
    // are read at fixed offsets.
    ASSERT_GT(file.size(), 14u + 40u);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(file.size()));
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    std::memcpy(p, file.data(), file.size());
    DWORD offBits;
    // The offset of the pixel data sits at byte 10 of the file header, which is not aligned for a
    // DWORD, so it is copied out rather than read through a pointer.
    std::memcpy(&offBits, p + 10, sizeof offBits);
    ASSERT_LT(offBits, file.size());
    // The info header follows the file header directly, and any colour table comes after it, so
    // one pointer serves for both.
    auto* info = reinterpret_cast<const BITMAPINFO*>(p + 14);

    HDC screen = GetDC(0);
    HBITMAP bitmap = CreateDIBitmap(screen, &info->bmiHeader, CBM_INIT, p + offBits, info, DIB_RGB_COLORS);
    ReleaseDC(0, screen);
    ASSERT_NE(bitmap, 0);
    int width = 0;
    int height = 0;
    const uint32_t* pixels = platform::BitmapPixels(bitmap, &width, &height);
    EXPECT_EQ(width, netpbm.width);
    EXPECT_EQ(height, netpbm.height);
    // Five bits widen to eight by repeating their top bits here, by scaling
    // there: the two may differ by one.
    const int tolerance = std::string(GetParam()).find("rgb16") != std::string::npos ? 1 : 0;
    // Compares red, green and blue separately and ignores the top byte. For example, the five-bit
    // value 3 widens to 24 by repeating bits, while 3 * 255 / 31 rounds to 25.
    auto close = [tolerance](uint32_t x, uint32_t y) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((x >> shift) & 0xFF) - static_cast<int>((y >> shift) & 0xFF)) >
                tolerance)
                return false;
        return true;
    };
    // With differing sizes the index i would mean different places in the two pictures, or run
    // past the bitmap's pixels.
    if (width == netpbm.width && height == netpbm.height) {
        int wrong = 0;
        // Stops after five wrong pixels so that a broken decoder does not flood the log.
        for (size_t i = 0; i < expected.size() && wrong < 5; ++i)
            if (!close(pixels[i], expected[i])) {
                ++wrong;
                ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": " << std::hex
                              << pixels[i] << " instead of " << expected[i];
            }
    }
    // The pixels belong to the bitmap, so it is deleted only after the comparison.
    DeleteObject(bitmap);
    GlobalUnlock(block);
    GlobalFree(block);
}

INSTANTIATE_TEST_SUITE_P(Gdi, GdiReference,
                         ::testing::Values("g/pal1.bmp", "g/pal1bg.bmp", "g/pal4.bmp", "g/pal4rle.bmp",
                                           "g/pal8.bmp", "g/pal8-0.bmp", "g/pal8rle.bmp",
                                           "g/pal8topdown.bmp", "g/pal8w125.bmp", "g/rgb16.bmp",
                                           "g/rgb24.bmp", "g/rgb32.bmp"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Drops the leading "g/" and the trailing ".bmp", six characters in
                             // all: "g/pal8-0.bmp" leaves "pal8-0".
                             name = name.substr(2, name.size() - 6);
                             // Test names may hold only letters, digits and underscores, so
                             // "pal8-0" becomes "pal8_0".
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
