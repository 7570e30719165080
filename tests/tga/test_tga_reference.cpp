// SPDX-License-Identifier: MIT
// Files that other programs wrote: Pillow's and ImageMagick's TGA writers
// (tests/tga/data, made by make_reference.py there) and the corpus files with
// pictures of what they hold. Each must decode to those pixels, with black
// columns up to the next multiple of four.
#include <cctype>
#include <string>
#include <vector>

#include "support/reference_tools.h"
#include "tga/tga_builder.h"

#if __has_include(<stb/stb_image.h>)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO_WARNINGS
#include <stb/stb_image.h>
// Decode and the body of TgaCorpus compile only under this macro, while TgaEncoders and
// TgaRightToLeft do without it. The include above also brings in stb_image's implementation, which
// a program may hold just once, so no other source linked with this test may define
// STB_IMAGE_IMPLEMENTATION too.
#define VISTREL_HAVE_STB 1
#endif

namespace {

using tgatest::Rgb;
using tgatest::TgaTest;
using testsupport::Bytes;

std::string DataPath(const std::string& name) { return std::string(VISTREL_SOURCE_DIR) + "/tests/tga/data/" + name; }

// A picture as 0xRRGGBB, top row first.
struct Picture {
    // Both stay 0 when Decode fails, and ExpectPicture turns such a picture down.
    int width = 0, height = 0;
    // Rows follow each other without padding: column x of row y from the top is pixels[y * width +
    // x].
    std::vector<uint32_t> pixels;
};

Picture ReadPpm(const std::string& path) {
    const testsupport::RgbPicture ppm = testsupport::ReadPpm(path);
    return Picture{ppm.width, ppm.height, testsupport::PackedRgb(ppm)};
}

class TgaReference : public TgaTest {
protected:
    // Names a file that already exists and goes through LoadChosenFile, where TgaTest::Load writes
    // its own file and runs LoadTga directly. The tests take 1 as a picture loaded.
    int16_t LoadFile(const std::string& path) {
        SetCurrentFileName(path);
        return LoadChosenFile(0);
    }
    // The loaded picture against the expected one; the first differences are
    // named, not all of them.
    void ExpectPicture(const Picture& expected) {
        // Stops at a reference that could not be read; an empty one would otherwise leave no
        // pixels to compare.
        ASSERT_GT(expected.width, 0);
        BITMAPINFOHEADER info = Info();
        // Width 1 becomes 4 and 200 stays 200. Four pixels of three bytes are 12 bytes, so such
        // rows are whole DWORDs, and Pixel can step through them by biWidth alone.
        ASSERT_EQ(info.biWidth, (expected.width + 3) / 4 * 4);
        ASSERT_EQ(info.biHeight, expected.height);
        int wrong = 0;
        for (int r = 0; r < expected.height; ++r) {
            // Runs to the DIB's width, not the picture's, so that the added columns are checked as
            // well.
            for (int x = 0; x < info.biWidth; ++x) {
                // Pixel counts rows from the bottom and the expected picture from the top: at
                // height 32, DIB row 0 is compared with row 31.
                const int top = expected.height - 1 - r;
                const uint32_t want = x < expected.width ? expected.pixels[top * expected.width + x] : 0;
                const uint32_t got = Pixel(x, r);
                // The count goes up at each difference, but only the first five are reported. The
                // comparison has to stand first, or equal pixels would be counted too.
                if (got != want && ++wrong <= 5)
                    ADD_FAILURE() << "pixel " << x << " of row " << top << " from the top: " << std::hex << got
                                  << " instead of " << want;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that differ";
    }
};

class TgaEncoders : public TgaReference, public ::testing::WithParamInterface<const char*> {};

TEST_P(TgaEncoders, DecodeToTheEncodersPixels) {
    const std::string name = GetParam();
    // The file name picks the reference: mapped, rgb and rgba files all share colours.ppm. A new
    // grey file needs "grey" in its name, or it is held against the wrong picture.
    const Picture expected = ReadPpm(DataPath(name.find("grey") != std::string::npos ? "grey.ppm" : "colours.ppm"));
    ASSERT_EQ(LoadFile(DataPath(name)), 1);
    ExpectPicture(expected);
}

// Googletest takes letters, digits and underscores in a test name, so "pil-rgb-bl.tga" becomes
// "pil_rgb_bl_tga". Names must stay distinct after this, also for the corpus pairs, whose '/' and
// '|' are replaced as well.
std::string FileTestName(const ::testing::TestParamInfo<const char*>& info) {
    std::string n = info.param;
    // The cast matters where char is signed: std::isalnum is undefined for negative values other
    // than EOF.
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

// Types 1, 2, 3, 9, 10 and 11 from both encoders; both origins and 32-bit
// pixels (their alpha dropped) from Pillow.
INSTANTIATE_TEST_SUITE_P(
    Files, TgaEncoders,
    ::testing::Values("pil-mapped-bl.tga", "pil-mapped-bl-rle.tga", "pil-mapped-tl.tga", "pil-mapped-tl-rle.tga",
                      "pil-rgb-bl.tga", "pil-rgb-bl-rle.tga", "pil-rgb-tl.tga", "pil-rgb-tl-rle.tga",
                      "pil-grey-bl.tga", "pil-grey-bl-rle.tga", "pil-grey-tl.tga", "pil-grey-tl-rle.tga",
                      "pil-rgba-bl.tga", "pil-rgba-bl-rle.tga", "pil-rgba-tl.tga", "pil-rgba-tl-rle.tga",
                      "im-mapped-tl.tga", "im-mapped-tl-rle.tga", "im-rgb-tl.tga", "im-rgb-tl-rle.tga",
                      "im-grey-tl.tga", "im-grey-tl-rle.tga"),
    FileTestName);

#ifdef VISTREL_HAVE_STB
// A picture through stb_image, alpha dropped.
Picture Decode(const std::string& path) {
    Picture p;
    int channels = 0;
    // The last argument asks for three channels whatever the file has, so grey comes back as equal
    // red, green and blue; channels receives the file's own count and is not used.
    stbi_uc* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!data) return Picture{};
    // stb_image gives packed rows, top row first, which is the order Picture keeps.
    for (int i = 0; i < p.width * p.height; ++i)
        p.pixels.push_back(Rgb(data[3 * i], data[3 * i + 1], data[3 * i + 2]));
    stbi_image_free(data);
    return p;
}
#endif

// A fixture of its own, because an instantiation feeds every TEST_P of its fixture: the encoder
// files must not reach this test, nor the corpus files the other.
class TgaCorpus : public TgaReference, public ::testing::WithParamInterface<const char*> {};

// name: a corpus file, and after a '|' the picture it holds when that is
// another file; without one, stb_image's reading of the same file.
TEST_P(TgaCorpus, DecodesAsAnIndependentDecoderSees) {
#ifndef VISTREL_HAVE_STB
    GTEST_SKIP() << "stb_image (libstb-dev) is not installed";
#else
    const std::string param = GetParam();
    const size_t bar = param.find('|');
    const std::string file = testsupport::CorpusPath(param.substr(0, bar));
    // Without a bar, as in "la.tga", find gives npos and substr(0, npos) above is the whole
    // string, so the file serves as its own reference.
    const std::string reference = bar == std::string::npos ? file : testsupport::CorpusPath(param.substr(bar + 1));
    const Picture expected = Decode(reference);
    ASSERT_EQ(LoadFile(file), 1);
    ExpectPicture(expected);
#endif
}

// 16-bit colour files are left out: stb_image widens their five-bit channels
// by another rule than ours.
INSTANTIATE_TEST_SUITE_P(
    Files, TgaCorpus,
    ::testing::Values("tga/common/1x1_l_bl_raw.tga|tga/common/1x1_l.png",
                      "tga/common/1x1_l_bl_rle.tga|tga/common/1x1_l.png",
                      "tga/common/1x1_l_tl_raw.tga|tga/common/1x1_l.png",
                      "tga/common/1x1_l_tl_rle.tga|tga/common/1x1_l.png",
                      "tga/common/200x32_l_bl_raw.tga|tga/common/200x32_l.png",
                      "tga/common/200x32_l_bl_rle.tga|tga/common/200x32_l.png",
                      "tga/common/200x32_l_tl_raw.tga|tga/common/200x32_l.png",
                      "tga/common/200x32_l_tl_rle.tga|tga/common/200x32_l.png",
                      "tga/common/200x32_la_bl_raw.tga|tga/common/200x32_la.png",
                      "tga/common/200x32_la_bl_rle.tga|tga/common/200x32_la.png",
                      "tga/common/200x32_la_tl_raw.tga|tga/common/200x32_la.png",
                      "tga/common/200x32_la_tl_rle.tga|tga/common/200x32_la.png", "la.tga",
                      "tga/common/200x32_p_bl_raw.tga|tga/common/200x32_p.png",
                      "tga/common/200x32_p_bl_rle.tga|tga/common/200x32_p.png",
                      "tga/common/200x32_p_tl_raw.tga|tga/common/200x32_p.png",
                      "tga/common/200x32_p_tl_rle.tga|tga/common/200x32_p.png",
                      "tga/common/200x32_rgb_bl_raw.tga|tga/common/200x32_rgb.png",
                      "tga/common/200x32_rgb_bl_rle.tga|tga/common/200x32_rgb.png",
                      "tga/common/200x32_rgb_tl_raw.tga|tga/common/200x32_rgb.png",
                      "tga/common/200x32_rgb_tl_rle.tga|tga/common/200x32_rgb.png",
                      "tga/common/200x32_rgba_bl_raw.tga|tga/common/200x32_rgba.png",
                      "tga/common/200x32_rgba_bl_rle.tga|tga/common/200x32_rgba.png",
                      "tga/common/200x32_rgba_tl_raw.tga|tga/common/200x32_rgba.png",
                      "tga/common/200x32_rgba_tl_rle.tga|tga/common/200x32_rgba.png",
                      "200x32_p_bl_raw_origin.tga", "cross_scan_line.tga", "rgb32rle.tga", "tga_id_field.tga"),
    FileTestName);

// ---- Pixels that run from the right ----------------------------------------------

struct RightToLeftCase {
    // Becomes the test's name without passing through FileTestName, so it must already be letters,
    // digits or underscores.
    const char* name;
    uint8_t type;
    // 0x10 is the right-to-left bit alone; 0x30 adds 0x20, the origin at the top.
    uint8_t descriptor;
};

// Googletest finds this by the argument's namespace; without it a failing case would be printed as
// raw bytes.
void PrintTo(const RightToLeftCase& c, std::ostream* os) { *os << c.name; }

class TgaRightToLeft : public TgaReference, public ::testing::WithParamInterface<RightToLeftCase> {};

// Descriptor bit 4 for every image type, raw and in packets, from either
// origin: as Pillow and ffmpeg show it (GraphicsMagick, netpbm and
// stb_image do not look at the bit).
TEST_P(TgaRightToLeft, ShowsAsTheDecodersThatReadTheBit) {
    const RightToLeftCase& c = GetParam();
    // Seven columns leave a middle pixel that turning round does not move, and one added column
    // that must stay on the right.
    constexpr int W = 7, H = 3;
    // The packet types are the raw ones plus 8, so the low two bits agree: 9 & 3 is 1, 10 & 3 is
    // 2, 11 & 3 is 3.
    const uint8_t kind = c.type & 3;  // 1 mapped, 2 true colour, 3 grey
    tgatest::TgaBytes file;
    file.type(c.type).size(W, H).depth(kind == 2 ? 24 : 8).descriptor(c.descriptor);
    if (kind == 1) {
        Bytes entries;
        // The products wrap at 256, but the factors are odd, so no two entries share a colour and
        // a wrong index shows.
        for (int k = 0; k < 256; ++k)
            entries.insert(entries.end(), {static_cast<uint8_t>(k * 29), static_cast<uint8_t>(k * 13),
                                           static_cast<uint8_t>(k * 7)});
        file.map(0, 256, 24, entries);
    }
    for (int y = 0; y < H; ++y) {
        // Each row: a run of two, then the other pixels raw.
        Bytes pixels;
        for (int x = 0; x < W; ++x) {
            // Row 0 is 200, 200, 60, 90, 120, 150, 180. The first two must be equal to form the
            // run. The rest reach at most 194, so nothing wraps and a pixel in the wrong place is
            // noticed.
            const int v = x < 2 ? 200 + y : 30 * x + 7 * y;
            if (kind == 2)
                pixels.insert(pixels.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v * 3),
                                             static_cast<uint8_t>(255 - v)});
            else
                pixels.push_back(static_cast<uint8_t>(v));
        }
        const size_t bytes = kind == 2 ? 3 : 1;
        if (c.type >= 9) {
            // 0x81 has the run bit set and a count of 1, meaning two pixels, so just one value
            // follows.
            file.data({0x81}).data(Bytes(pixels.begin(), pixels.begin() + static_cast<long>(bytes)));
            // The count byte holds pixels minus one: W - 3 is 4, for the five pixels after the
            // run. Two and five fill the row, so no packet crosses into the next.
            file.data({static_cast<uint8_t>(W - 3)}).data(Bytes(pixels.begin() + static_cast<long>(2 * bytes), pixels.end()));
        } else {
            file.data(pixels);
        }
    }
    const std::string path = testsupport::WriteFile("rtl.tga", file.padded());
    ASSERT_EQ(LoadFile(path), 1);
    using testsupport::Reference;
    // The load is asserted before this, so a picture that fails to load fails the test even where
    // neither reference program can be run.
    if (testsupport::ExpectPixelsAsReferences(path, 0xFF, {Reference::Pillow, Reference::Ffmpeg}) == 0)
        GTEST_SKIP() << "neither Pillow (python3-pil) nor ffmpeg is installed";
}

INSTANTIATE_TEST_SUITE_P(Files, TgaRightToLeft,
                         ::testing::Values(RightToLeftCase{"Mapped", 1, 0x10}, RightToLeftCase{"TrueColour", 2, 0x10},
                                           RightToLeftCase{"Grey", 3, 0x10},
                                           RightToLeftCase{"MappedPackets", 9, 0x10},
                                           RightToLeftCase{"TrueColourPackets", 10, 0x10},
                                           RightToLeftCase{"GreyPackets", 11, 0x10},
                                           RightToLeftCase{"MappedFromTheTop", 1, 0x30},
                                           RightToLeftCase{"TrueColourFromTheTop", 2, 0x30},
                                           RightToLeftCase{"TrueColourPacketsFromTheTop", 10, 0x30},
                                           RightToLeftCase{"GreyPacketsFromTheTop", 11, 0x30}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
