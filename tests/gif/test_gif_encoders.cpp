// GIFs that other programs write with interlaced rows and colour tables of
// the image's own decode as Pillow decodes them, less the two low bits of
// each component. Each encoder runs at test time; a case is skipped when its
// program is not installed.
#include <cstdlib>

#include "gif/gif_fixture.h"

namespace giftest {
namespace {

bool Runs(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0; }

// An interpreter that has Pillow, or an empty string.
std::string PillowPython() {
    for (const char* python : {"python3", "/usr/bin/python3"})
        if (Runs(std::string(python) + " -c 'import PIL'")) return python;
    return "";
}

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

class GifEncoders : public GifLoadTest, public ::testing::WithParamInterface<EncoderCase> {};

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

    const std::string raw = testsupport::ScratchDir() + "/pillow.rgb";
    ASSERT_TRUE(Runs(python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); im.seek(0); " +
                     "open(sys.argv[2], 'wb').write(im.convert('RGB').tobytes())\" '" + out + "' '" + raw + "'"));
    const Bytes rgb = testsupport::ReadFileBytes(raw);
    ASSERT_EQ(rgb.size(), static_cast<size_t>(3 * c.width * c.height));

    SetCurrentFileName(out);
    ASSERT_EQ(LoadGif(0), 1);
    const BITMAPINFOHEADER info = Info();
    ASSERT_EQ(info.biWidth, c.width);
    ASSERT_EQ(info.biHeight, c.height);
    EXPECT_EQ(info.biBitCount, c.bitCount);
    const std::vector<RGBQUAD> table = ColorTable();
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const RGBQUAD& q = table.at(static_cast<size_t>(Pixel(x, y)));
            const uint8_t* p = &rgb[3 * (static_cast<size_t>(y) * c.width + x)];
            ASSERT_EQ((Bytes{q.rgbRed, q.rgbGreen, q.rgbBlue}),
                      (Bytes{static_cast<uint8_t>(p[0] & 0xFC), static_cast<uint8_t>(p[1] & 0xFC),
                             static_cast<uint8_t>(p[2] & 0xFC)}))
                << "pixel " << x << ", " << y;
        }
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

}  // namespace
}  // namespace giftest
