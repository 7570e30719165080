// SPDX-License-Identifier: MIT
// Files that ffmpeg's TGA writer makes at test time, in each of its pixel
// formats, raw and run-length, decode to the pixels Pillow reads in them (and,
// but for 15-bit colours, which the writer dithers, to the picture it was
// given). Skipped when ffmpeg or Pillow is not installed.
#include <string>
#include <vector>

#include "support/reference_tools.h"
#include "tga/tga_builder.h"

namespace {

using testsupport::Bytes;
using tgatest::Rgb;
using tgatest::TgaTest;

using testsupport::Runs;

struct FfmpegCase {
    const char* name;
    const char* pixelFormat;
    int rle;
    bool fiveBits;  // 15-bit colours
    bool grey;
};

void PrintTo(const FfmpegCase& c, std::ostream* os) { *os << c.name; }

class TgaFfmpeg : public TgaTest, public ::testing::WithParamInterface<FfmpegCase> {};

TEST_P(TgaFfmpeg, DecodesToTheWritersPixels) {
    const FfmpegCase& c = GetParam();
    if (!Runs("command -v ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // 37 x 11: a width that is not a multiple of four, and runs of equal
    // pixels beside ones that change at every pixel.
    const int width = 37, height = 11;
    std::vector<uint32_t> picture;
    std::string ppm = "P6\n37 11\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int run = x < 12 ? 0 : x;
            uint8_t r = static_cast<uint8_t>(run * 7 + y * 20), g = static_cast<uint8_t>(255 - run * 5),
                    b = static_cast<uint8_t>(y * 23);
            if (c.grey) g = b = r;
            ppm += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
            picture.push_back(Rgb(r, g, b));
        }
    const std::string in = testsupport::WriteFile("source.ppm", Bytes(ppm.begin(), ppm.end()));
    const std::string out = testsupport::ScratchDir() + "/FFMPEG.TGA";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -i '" + in + "' -pix_fmt " + c.pixelFormat +
                                " -rle " + std::to_string(c.rle) + " '" + out + "'";
    ASSERT_TRUE(Runs(command)) << command;
    const Bytes file = testsupport::ReadFileBytes(out);
    ASSERT_GE(file.size(), 18u);
    EXPECT_EQ((file[2] & 8) != 0, c.rle != 0) << "the writer's image type " << int(file[2]);

    // What an independent decoder reads in the writer's file: for 15-bit
    // colours not the source, as the writer dithers.
    const std::string python = testsupport::PillowPython();
    if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
    testsupport::RgbPicture pillow;
    ASSERT_TRUE(testsupport::PillowRgb(python, out, &pillow));
    ASSERT_EQ(pillow.width, width);
    ASSERT_EQ(pillow.height, height);
    const Bytes& rgb = pillow.rgb;
    if (!c.fiveBits) {
        for (size_t i = 0; i < picture.size(); ++i)
            ASSERT_EQ(Rgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]), picture[i]) << "the writer's own pixel " << i;
    }

    SetCurrentFileName(out);
    ASSERT_EQ(LoadChosenFile(0), 1);
    const BITMAPINFOHEADER info = Info();
    ASSERT_EQ(info.biWidth, 40);
    ASSERT_EQ(info.biHeight, height);
    // Five-bit colours show as value << 3 (Pillow repeats the top bits).
    const uint32_t keep = c.fiveBits ? 0xF8F8F8u : 0xFFFFFFu;
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < info.biWidth; ++x) {
            const size_t i = static_cast<size_t>(height - 1 - row) * width + x;
            const uint32_t want = x < width ? Rgb(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]) & keep : 0;
            ASSERT_EQ(Pixel(x, row), want) << "pixel " << x << " of row " << height - 1 - row << " from the top";
        }
}

INSTANTIATE_TEST_SUITE_P(Files, TgaFfmpeg,
                         ::testing::Values(FfmpegCase{"Bgr24", "bgr24", 0, false, false},
                                           FfmpegCase{"Bgr24Rle", "bgr24", 1, false, false},
                                           FfmpegCase{"Bgra", "bgra", 0, false, false},
                                           FfmpegCase{"BgraRle", "bgra", 1, false, false},
                                           FfmpegCase{"Rgb555", "rgb555le", 0, true, false},
                                           FfmpegCase{"Rgb555Rle", "rgb555le", 1, true, false},
                                           FfmpegCase{"Grey", "gray", 0, false, true},
                                           FfmpegCase{"GreyRle", "gray", 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
