// SPDX-License-Identifier: MIT
// BMPs as today's programs write them (ImageMagick's 124-byte headers and
// bitfield subtypes, Pillow, ffmpeg's BMP writer), and top-down and 108-byte
// versions made from them byte by byte, loaded as the viewer loads them and
// compared pixel for pixel with netpbm's bmptopnm.
#include <string>
#include <vector>

#include "bmp/bmp.h"
#include "dib/dib.h"
#include "platform/testing.h"
#include "shell/shell.h"
#include "support/reference_tools.h"
#include "support/test_support.h"

namespace {

using testsupport::Bytes;
using testsupport::Get32;
using testsupport::PillowPython;
using testsupport::Runs;
using testsupport::Set32;

constexpr int WIDTH = 37;  // odd, so that rows are padded at every depth
constexpr int HEIGHT = 23;

// Every channel changes across the picture, so a channel taken from the
// wrong bits or rows in the wrong order shows.
std::string WriteSource() {
    std::string head = "P6 " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + " 255\n";
    Bytes out(head.begin(), head.end());
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            out.insert(out.end(), {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 11 + x),
                                   static_cast<uint8_t>((x * y * 13) ^ 0x5A)});
    return testsupport::WriteFile("source.ppm", out);
}

// netpbm's reading, 0x00RRGGBB row by row from the top; empty when it fails
// or reads another size.
std::vector<uint32_t> NetpbmPixels(const std::string& path) {
    const testsupport::RgbPicture picture = testsupport::NetpbmBmp(path);
    if (picture.width != WIDTH || picture.height != HEIGHT) return {};
    return testsupport::PackedRgb(picture);
}

// The same file with its rows stored top row first and a negative height.
Bytes TopDown(Bytes file) {
    const uint32_t offBits = Get32(file, 10);
    const int bits = file[28] | (file[29] << 8);
    const size_t row = (static_cast<size_t>(WIDTH) * bits + 31) / 32 * 4;
    Bytes turned(file.begin(), file.begin() + offBits);
    for (int r = HEIGHT - 1; r >= 0; --r)
        turned.insert(turned.end(), file.begin() + offBits + r * row, file.begin() + offBits + (r + 1) * row);
    Set32(turned, 22, static_cast<uint32_t>(-HEIGHT));
    return turned;
}

// A 124-byte header cut to the 108 of the older form, pixels moved up.
Bytes ShortenedToV4(Bytes file) {
    if (Get32(file, 14) != 124) return {};
    file.erase(file.begin() + 14 + 108, file.begin() + 14 + 124);
    Set32(file, 14, 108);
    Set32(file, 10, Get32(file, 10) - 16);
    return file;
}

enum class Change { None, TopDown, V4 };

struct WriterCase {
    const char* name;
    const char* tool;     // what must be there: convert, ffmpeg or pillow
    const char* command;  // IN and OUT stand for the source and the file written
    Change change;
    int tolerance;  // channels of 5 or 6 bits widen by repeating bits here, by scaling there
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.name; }

std::string Substitute(std::string s, const std::string& in, const std::string& out) {
    for (size_t at; (at = s.find("IN")) != std::string::npos;) s.replace(at, 2, in);
    for (size_t at; (at = s.find("OUT")) != std::string::npos;) s.replace(at, 3, out);
    return s;
}

class BmpWriters : public testsupport::ShowTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(BmpWriters, LoadToTheReferencePixels) {
    const WriterCase& c = GetParam();
    std::string command = c.command;
    if (std::string(c.tool) == "pillow") {
        const std::string python = PillowPython();
        if (python.empty()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
        command = python + " -c \"from PIL import Image; " + command + "\"";
    } else if (!Runs(std::string("command -v ") + c.tool)) {
        GTEST_SKIP() << c.tool << " is not installed";
    }
    if (!Runs("command -v bmptopnm")) GTEST_SKIP() << "netpbm (bmptopnm) is not installed";

    const std::string written = testsupport::ScratchDir() + "/written.bmp";
    ASSERT_TRUE(Runs(Substitute(command, WriteSource(), written))) << command;
    Bytes file = testsupport::ReadFileBytes(written);
    const std::vector<uint32_t> expected =
        NetpbmPixels(testsupport::WriteFile("reference.bmp", testsupport::MasksInsideTheHeader(file)));
    ASSERT_FALSE(expected.empty()) << "bmptopnm could not read " << c.name;

    if (c.change == Change::TopDown) file = TopDown(file);
    if (c.change == Change::V4) file = ShortenedToV4(file);
    ASSERT_FALSE(file.empty());
    SetCurrentFileName(testsupport::WriteFile("shown.bmp", file));
    ASSERT_EQ(RunLoader(LoadBmp, 0), 1);
    int width = 0, height = 0;
    const uint32_t* pixels = platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &width, &height);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, WIDTH);
    ASSERT_EQ(height, HEIGHT);
    BITMAPINFOHEADER info = testsupport::CurrentDibInfo();
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_GT(info.biHeight, 0);

    testsupport::ExpectPixelsNear(pixels, expected, WIDTH, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpWriters,
    ::testing::Values(
        WriterCase{"imagemagick_default_124_byte_header", "convert", "convert IN OUT", Change::None, 0},
        WriterCase{"imagemagick_108_byte_header", "convert", "convert IN OUT", Change::V4, 0},
        WriterCase{"imagemagick_top_down", "convert", "convert IN OUT", Change::TopDown, 0},
        WriterCase{"imagemagick_bmp3", "convert", "convert IN BMP3:OUT", Change::None, 0},
        WriterCase{"imagemagick_bmp4", "convert", "convert IN -define bmp:format=bmp4 OUT", Change::None, 0},
        WriterCase{"imagemagick_rgb565", "convert", "convert IN -define bmp:subtype=RGB565 OUT", Change::None, 1},
        WriterCase{"imagemagick_rgb555", "convert", "convert IN -define bmp:subtype=RGB555 OUT", Change::None, 1},
        WriterCase{"imagemagick_argb4444", "convert", "convert IN -alpha set -define bmp:subtype=ARGB4444 OUT",
                   Change::None, 0},
        WriterCase{"imagemagick_32_bit_alpha", "convert",
                   "convert IN -alpha set -channel A -evaluate set 50% +channel OUT", Change::None, 0},
        WriterCase{"imagemagick_32_bit_top_down", "convert",
                   "convert IN -alpha set -channel A -evaluate set 50% +channel OUT", Change::TopDown, 0},
        WriterCase{"pillow_rgb", "pillow", "Image.open('IN').save('OUT')", Change::None, 0},
        WriterCase{"pillow_rgba_32_bit", "pillow", "Image.open('IN').convert('RGBA').save('OUT')", Change::None, 0},
        WriterCase{"pillow_rgba_top_down", "pillow", "Image.open('IN').convert('RGBA').save('OUT')", Change::TopDown,
                   0},
        WriterCase{"ffmpeg_bgra", "ffmpeg", "ffmpeg -loglevel error -y -i IN -pix_fmt bgra OUT", Change::None, 0},
        WriterCase{"ffmpeg_rgb565", "ffmpeg", "ffmpeg -loglevel error -y -i IN -pix_fmt rgb565le OUT", Change::None, 1},
        WriterCase{"ffmpeg_rgb565_top_down", "ffmpeg", "ffmpeg -loglevel error -y -i IN -pix_fmt rgb565le OUT",
                   Change::TopDown, 1},
        WriterCase{"ffmpeg_rgb555", "ffmpeg", "ffmpeg -loglevel error -y -i IN -pix_fmt rgb555le OUT", Change::None, 1},
        WriterCase{"ffmpeg_rgb444", "ffmpeg", "ffmpeg -loglevel error -y -i IN -pix_fmt rgb444le OUT", Change::None, 0},
        WriterCase{"ffmpeg_bgr24_top_down", "ffmpeg", "ffmpeg -loglevel error -y -i IN -pix_fmt bgr24 OUT",
                   Change::TopDown, 0},
        WriterCase{"ffmpeg_pal8_top_down", "ffmpeg", "ffmpeg -loglevel error -y -i IN -pix_fmt pal8 OUT",
                   Change::TopDown, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Size fields other decoders do not believe -------------------------------

struct FieldCase {
    const char* name;
    uint16_t bits;
    uint32_t sizeImage;  // 0: the rows' size
    uint32_t clrUsed;    // 0: the colours stored
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class BmpWrongFields : public testsupport::ShowTest, public ::testing::WithParamInterface<FieldCase> {};

// A biSizeImage without the rows' padding or far too large, and a biClrUsed
// beyond what the bit count indexes: shown as the independent decoders that
// read such files show them.
TEST_P(BmpWrongFields, ShowAsTheIndependentDecodersShowThem) {
    const FieldCase& c = GetParam();
    const uint32_t colors = c.bits <= 8 ? 1u << c.bits : 0;
    const uint32_t rowBytes = (static_cast<uint32_t>(WIDTH) * c.bits + 31) / 32 * 4;
    Bytes file = {'B', 'M'};
    testsupport::Put32(file, 0);
    testsupport::Put32(file, 0);
    testsupport::Put32(file, 14 + 40 + 4 * colors);
    for (uint32_t v : {40u, static_cast<uint32_t>(WIDTH), static_cast<uint32_t>(HEIGHT)}) testsupport::Put32(file, v);
    testsupport::Put16(file, 1);
    testsupport::Put16(file, c.bits);
    testsupport::Put32(file, 0);
    testsupport::Put32(file, c.sizeImage);
    testsupport::Put32(file, 2835);
    testsupport::Put32(file, 2835);
    testsupport::Put32(file, c.clrUsed);
    testsupport::Put32(file, 0);
    for (uint32_t k = 0; k < colors; ++k) testsupport::Put32(file, (k * 0x3F1D5Bu) & 0xFFFFFF);
    for (uint32_t y = 0; y < HEIGHT; ++y)
        for (uint32_t i = 0; i < rowBytes; ++i) file.push_back(static_cast<uint8_t>(i * 29 + y * 7 + (i * y) % 5));
    const std::string path = testsupport::WriteFile("fields.bmp", file);
    SetCurrentFileName(path);
    ASSERT_EQ(LoadChosenFile(0), 1);
    ASSERT_NE(Show.CurrentImage.deviceBitmap, 0u);
    if (testsupport::ExpectPixelsAsReferences(path) == 0)
        GTEST_SKIP() << "no independent decoder (Pillow, ImageMagick, GraphicsMagick, netpbm, ffmpeg) is installed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpWrongFields,
    ::testing::Values(FieldCase{"SizeImageWithoutPadding24", 24, WIDTH * 3 * HEIGHT, 0},
                      FieldCase{"SizeImageWithoutPadding8", 8, WIDTH * HEIGHT, 0},
                      FieldCase{"SizeImageHuge", 24, 0x7FFFFFFF, 0}, FieldCase{"SizeImageAllOnes", 8, 0xFFFFFFFF, 0},
                      FieldCase{"ColourCountAllOnesAt24Bits", 24, 0, 0xFFFFFFFF},
                      FieldCase{"ColourCount65536AtOneBit", 1, 0, 65536},
                      FieldCase{"ColourCount300AtFourBits", 4, 0, 300}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
