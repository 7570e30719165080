// SPDX-License-Identifier: MIT
// GIFs that other programs write with interlaced rows and colour tables of
// the image's own decode as Pillow decodes them, less the two low bits of
// each component; so do such files of the corpus. Each encoder runs at test
// time; a case is skipped when its program is not installed.

#include "gif/gif_fixture.h"
#include "support/reference_tools.h"

namespace giftest {
namespace {

using testsupport::PillowPython;
using testsupport::Runs;

// A picture of many colours that no encoder reduces to a few flat areas.
std::string WriteSource(int width, int height) {
    Bytes out;
    std::string head = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    out.insert(out.end(), head.begin(), head.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.insert(out.end(), {static_cast<uint8_t>(x * 13 + y * 3), static_cast<uint8_t>(y * 29),
                                   static_cast<uint8_t>((x + y) * 7)});
    return testsupport::WriteFile("source.ppm", out);
}

constexpr uint8_t LOCAL_TABLE = 0x80;
constexpr uint8_t INTERLACED = 0x40;

// The header's flags and the first image descriptor's, as the file has them;
// false when the walk does not reach an image.
bool FirstImageFlags(const Bytes& f, uint8_t* headerFlags, uint8_t* imageFlags) {
    if (f.size() < 13) return false;
    *headerFlags = f[10];
    size_t pos = 13 + (f[10] & 0x80 ? 3u << ((f[10] & 7) + 1) : 0u);
    while (pos < f.size() && f[pos] == 0x21) {
        pos += 2;
        while (pos < f.size() && f[pos] != 0) pos += f[pos] + 1u;
        ++pos;
    }
    if (pos + 10 > f.size() || f[pos] != 0x2C) return false;
    *imageFlags = f[pos + 9];
    return true;
}

enum class Tool { ImageMagick, Pillow, Ffmpeg };

struct EncoderCase {
    const char* name;
    Tool tool;
    const char* how;  // options for ImageMagick and ffmpeg, keyword arguments of Pillow's save
    int width, height;
    bool globalTable;     // the file carries one
    uint8_t imageFlags;   // LOCAL_TABLE and INTERLACED bits the first image has
    uint16_t bitCount;
};

void PrintTo(const EncoderCase& c, std::ostream* os) { *os << c.name; }

class GifPillowTest : public GifLoadTest {
protected:
    // Loads the file and compares it with Pillow's first frame, less the
    // low bits; the DIB is as wide as the image.
    void ExpectPillowsPixels(const std::string& python, const std::string& path, uint16_t bitCount) {
        testsupport::RgbPicture pillow;
        ASSERT_TRUE(testsupport::PillowRgb(python, path, &pillow));
        const int width = pillow.width;
        const int height = pillow.height;

        SetCurrentFileName(path);
        ASSERT_EQ(RunLoader(LoadGif, 0), 1);
        const BITMAPINFOHEADER info = Info();
        ASSERT_EQ(info.biWidth, width);
        ASSERT_EQ(info.biHeight, height);
        EXPECT_EQ(info.biBitCount, bitCount);
        const std::vector<RGBQUAD> table = ColorTable();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const RGBQUAD& q = table.at(static_cast<size_t>(Pixel(x, y)));
                const uint8_t* p = &pillow.rgb[3 * (static_cast<size_t>(y) * width + x)];
                ASSERT_EQ((Bytes{q.rgbRed, q.rgbGreen, q.rgbBlue}),
                          (Bytes{static_cast<uint8_t>(p[0] & 0xFC), static_cast<uint8_t>(p[1] & 0xFC),
                                 static_cast<uint8_t>(p[2] & 0xFC)}))
                    << "pixel " << x << ", " << y;
            }
    }
};

class GifEncoders : public GifPillowTest, public ::testing::WithParamInterface<EncoderCase> {};

TEST_P(GifEncoders, DecodeAsPillowDecodesThemLessTheLowBits) {
    const EncoderCase& c = GetParam();
    const std::string python = PillowPython();
    if (python.empty()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    const std::string in = WriteSource(c.width, c.height);
    const std::string out = testsupport::ScratchDir() + "/encoded.gif";
    std::string command;
    switch (c.tool) {
    case Tool::ImageMagick:
        if (!Runs("command -v convert")) GTEST_SKIP() << "ImageMagick (imagemagick) is not installed";
        command = "convert '" + in + "' " + c.how + " 'GIF:" + out + "'";
        break;
    case Tool::Pillow:
        command = python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).quantize(200); " +
                  "im.save(sys.argv[2], 'GIF', " + c.how + ")\" '" + in + "' '" + out + "'";
        break;
    case Tool::Ffmpeg:
        if (!Runs("command -v ffmpeg")) GTEST_SKIP() << "ffmpeg (ffmpeg) is not installed";
        command = "ffmpeg -v error -y -i '" + in + "' " + c.how + " '" + out + "'";
        break;
    }
    ASSERT_TRUE(Runs(command)) << command;
    uint8_t headerFlags = 0, imageFlags = 0;
    ASSERT_TRUE(FirstImageFlags(testsupport::ReadFileBytes(out), &headerFlags, &imageFlags));
    ASSERT_EQ((headerFlags & 0x80) != 0, c.globalTable) << "the encoder wrote another kind of file";
    ASSERT_EQ(imageFlags & (LOCAL_TABLE | INTERLACED), c.imageFlags) << "the encoder wrote another kind of file";

    ExpectPillowsPixels(python, out, c.bitCount);
}

// ffmpeg's palette made for the picture, at most n colours, in place of its fixed one.
#define FFMPEG_PALETTE(n) "-vf 'split[a][b];[a]palettegen=max_colors=" #n "[p];[b][p]paletteuse'"

INSTANTIATE_TEST_SUITE_P(
    Files, GifEncoders,
    ::testing::Values(
        EncoderCase{"ImageMagickInterlaced", Tool::ImageMagick, "+dither -colors 200 -interlace GIF", 61, 37, true,
                    INTERLACED, 8},
        EncoderCase{"ImageMagickInterlacedSixteenColours", Tool::ImageMagick, "+dither -colors 12 -interlace GIF", 23,
                    13, true, INTERLACED, 4},
        EncoderCase{"ImageMagickInterlacedTwoColoursFiveRows", Tool::ImageMagick, "+dither -colors 2 -interlace GIF",
                    33, 5, true, INTERLACED, 1},
        EncoderCase{"PillowInterlaced", Tool::Pillow, "interlace=True", 61, 37, true, INTERLACED, 8},
        // Pillow interlaces only pictures of at least 16 rows and columns.
        EncoderCase{"PillowInterlacedWithALocalTable", Tool::Pillow, "interlace=True, include_color_table=True", 45,
                    19, true, LOCAL_TABLE | INTERLACED, 8},
        // Only the first frame shows.
        EncoderCase{"PillowPerFramePalettes", Tool::Pillow,
                    "save_all=True, include_color_table=True, append_images=[Image.open(sys.argv[1])"
                    ".transpose(Image.FLIP_LEFT_RIGHT).quantize(30)]",
                    61, 37, true, LOCAL_TABLE, 8},
        EncoderCase{"FfmpegGlobalAndLocalTables", Tool::Ffmpeg, FFMPEG_PALETTE(100), 61, 37, true, LOCAL_TABLE, 8},
        EncoderCase{"FfmpegLocalTableOnly", Tool::Ffmpeg, "-global_palette 0", 61, 37, false, LOCAL_TABLE, 8},
        EncoderCase{"FfmpegSixteenColoursLocalTableOnly", Tool::Ffmpeg, FFMPEG_PALETTE(12) " -global_palette 0", 61,
                    37, false, LOCAL_TABLE, 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct ByteBuiltCase {
    const char* name;
    int minCodeSize;
    int colors;
    int width, height;
    bool leadingClear;
};

void PrintTo(const ByteBuiltCase& c, std::ostream* os) { *os << c.name; }

class GifByteBuilt : public GifLoadTest, public ::testing::WithParamInterface<ByteBuiltCase> {};

// Streams other encoders write and the independent decoders read alike:
// without the leading clear code, and with code sizes past 9.
TEST_P(GifByteBuilt, DecodeAsTheIndependentDecodersDoLessTheLowBits) {
    const ByteBuiltCase& c = GetParam();
    Bytes picture;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) picture.push_back(static_cast<uint8_t>((x * 7 + y * 3 + x * y) % c.colors));
    std::vector<int> codes = LzwEncode(c.minCodeSize, picture);
    if (!c.leadingClear) codes.erase(codes.begin());
    const Bytes file = GifBytes()
                           .header()
                           .colors(c.colors)
                           .image(static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height))
                           .data(c.minCodeSize, LzwCodes(c.minCodeSize).codes(codes).bytes())
                           .trailer()
                           .bytes;
    ASSERT_EQ(Load(file, 0, "built.gif"), 1);
    EXPECT_EQ(Pixels(), picture);
    if (testsupport::ExpectPixelsAsReferences(testsupport::ScratchDir() + "/built.gif", 0xFC) == 0)
        GTEST_SKIP() << "no independent decoder (Pillow, ImageMagick, GraphicsMagick, netpbm, ffmpeg) is installed";
}

INSTANTIATE_TEST_SUITE_P(Files, GifByteBuilt,
                         ::testing::Values(ByteBuiltCase{"FourWhitePixelsWithoutALeadingClearCode", 2, 2, 4, 1, false},
                                           ByteBuiltCase{"AnimationFrameWithoutALeadingClearCode", 8, 256, 30, 20, false},
                                           ByteBuiltCase{"SixteenColoursWithoutALeadingClearCode", 4, 16, 23, 9, false},
                                           ByteBuiltCase{"CodeSizeTen", 10, 256, 30, 20, true},
                                           ByteBuiltCase{"CodeSizeEleven", 11, 256, 30, 20, true},
                                           ByteBuiltCase{"CodeSizeElevenWithoutALeadingClearCode", 11, 256, 30, 20,
                                                         false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CorpusCase {
    const char* file;
    uint16_t bitCount;
};

void PrintTo(const CorpusCase& c, std::ostream* os) { *os << c.file; }

class GifCorpus : public GifPillowTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(GifCorpus, DecodesAsPillowDecodesItLessTheLowBits) {
    const std::string python = PillowPython();
    if (python.empty()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
    ExpectPillowsPixels(python, testsupport::CorpusPath(GetParam().file), GetParam().bitCount);
}

INSTANTIATE_TEST_SUITE_P(Files, GifCorpus,
                         ::testing::Values(CorpusCase{"hopper_resized.gif", 8},  // interlaced
                                           CorpusCase{"hopper_zero_comment_subblocks.gif", 8},
                                           CorpusCase{"text_mono.gif", 8},
                                           // A local table and no global one.
                                           CorpusCase{"iss634.gif", 8}, CorpusCase{"missing_background.gif", 4},
                                           CorpusCase{"no_palette_after_rgb.gif", 4}),
                         [](const auto& info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             return name;
                         });

}  // namespace
}  // namespace giftest
