// SPDX-License-Identifier: MIT
// Files written by other programs' PCX encoders decode to the pixels those
// programs were given. Each encoder is run at test time and the case is
// skipped when it is not installed.
#include <fstream>

#include "pcx/pcx_test.h"
#include "support/reference_tools.h"

namespace {

using testsupport::Bytes;
using testsupport::PcxTest;

// Odd enough to need every kind of line fill: 197 pixels are 25 plane
// bytes, which encoders round up to 26 or leave odd.
constexpr int WIDTH = 197;
constexpr int HEIGHT = 9;

enum class Source { Colors4, Colors16, Colors200, TrueColor, Mono };

uint32_t SourceColor(Source s, int x, int y) {
    switch (s) {
    case Source::Colors4: {
        constexpr uint32_t FOUR[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
        return FOUR[static_cast<uint32_t>(x / 5 + y) % 4];
    }
    case Source::Colors16: {
        uint32_t k = static_cast<uint32_t>(x / 3 + 2 * y) % 16;
        return ((k * 17) << 16) | ((255 - k * 17) << 8) | ((k * 53) % 256);
    }
    case Source::Colors200: {
        uint32_t k = static_cast<uint32_t>(x + 3 * y) % 200;
        return (k << 16) | ((255 - k) << 8) | ((k * 3) % 256);
    }
    case Source::TrueColor:
        return (static_cast<uint32_t>(x * 7 % 256) << 16) | (static_cast<uint32_t>(y * 23 % 256) << 8) |
               static_cast<uint32_t>((x + y) * 5 % 256);
    case Source::Mono:
        return (x * y + x) % 3 == 0 || x == WIDTH - 1 ? 0x000000 : 0xFFFFFF;
    }
    return 0;
}

// The source as a binary PPM, or a PBM for the monochrome one.
std::string WriteSource(Source s) {
    Bytes out;
    auto text = [&out](const std::string& t) { out.insert(out.end(), t.begin(), t.end()); };
    if (s == Source::Mono) {
        text("P4 " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + "\n");
        for (int y = 0; y < HEIGHT; ++y)
            for (int j = 0; j < (WIDTH + 7) / 8; ++j) {
                uint8_t b = 0;
                for (int bit = 0; bit < 8 && 8 * j + bit < WIDTH; ++bit)
                    if (SourceColor(s, 8 * j + bit, y) == 0) b |= static_cast<uint8_t>(0x80 >> bit);
                out.push_back(b);
            }
        return testsupport::WriteFile("source.pbm", out);
    }
    text("P6 " + std::to_string(WIDTH) + " " + std::to_string(HEIGHT) + " 255\n");
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            uint32_t c = SourceColor(s, x, y);
            out.insert(out.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        }
    return testsupport::WriteFile("source.ppm", out);
}

using testsupport::PillowPython;
using testsupport::Runs;

enum class Tool { ImageMagick, Netpbm, Pillow };

struct EncoderCase {
    const char* name;
    Tool tool;
    const char* how;  // options for ImageMagick and netpbm, the picture mode for Pillow
    Source source;
    uint16_t dibBits;
    bool onePlane;  // 4-pixel aligned
};

class PcxEncoders : public PcxTest, public ::testing::WithParamInterface<EncoderCase> {};

TEST_P(PcxEncoders, DecodeToTheEncodersPixels) {
    const EncoderCase& c = GetParam();
    std::string in = WriteSource(c.source);
    std::string out = testsupport::ScratchDir() + "/ENCODED.PCX";
    std::string command;
    switch (c.tool) {
    case Tool::ImageMagick:
        if (!Runs("command -v convert")) GTEST_SKIP() << "ImageMagick is not installed";
        command = "convert '" + in + "' " + c.how + " 'PCX:" + out + "'";
        break;
    case Tool::Netpbm:
        if (!Runs("command -v ppmtopcx")) GTEST_SKIP() << "netpbm is not installed";
        command = std::string("ppmtopcx ") + c.how + " '" + in + "' > '" + out + "'";
        break;
    case Tool::Pillow: {
        std::string python = PillowPython();
        if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
        // Fewer than 256 colours come through an adaptive palette unchanged.
        command = python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); mode = '" +
                  c.how + "'; im = im.convert('RGB').convert('P', palette=Image.ADAPTIVE, colors=256) " +
                  "if mode == 'P' else im.convert(mode); im.save(sys.argv[2], 'PCX')\" '" + in + "' '" + out + "'";
        break;
    }
    }
    ASSERT_TRUE(Runs(command)) << command;

    ASSERT_EQ(LoadPath(out), 1);
    BITMAPINFOHEADER info = Info();
    ASSERT_EQ(info.biBitCount, c.dibBits);
    ASSERT_EQ(info.biHeight, HEIGHT);
    const int dibWidth = c.onePlane ? (WIDTH + 3) & ~3 : WIDTH;
    ASSERT_EQ(info.biWidth, dibWidth);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x)
            ASSERT_EQ(Shown(x, y), SourceColor(c.source, x, y)) << "pixel " << x << ", " << y;
        // The columns a one-plane picture gains show entry 0.
        for (int x = WIDTH; x < dibWidth; ++x) ASSERT_EQ(Pixel(x, y), 0u) << "pixel " << x << ", " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PcxEncoders,
    ::testing::Values(
        EncoderCase{"ImageMagickPalette", Tool::ImageMagick, "+dither -colors 256 -type Palette", Source::Colors200, 8,
                    true},
        EncoderCase{"ImageMagickTrueColor", Tool::ImageMagick, "-type TrueColor", Source::TrueColor, 24, false},
        EncoderCase{"NetpbmSixteenColourPlanes", Tool::Netpbm, "", Source::Colors16, 4, false},
        // One plane of 4 bits, and of 2 bits for four colours.
        EncoderCase{"NetpbmSixteenColoursPacked", Tool::Netpbm, "-packed", Source::Colors16, 4, true},
        EncoderCase{"NetpbmFourColoursPacked", Tool::Netpbm, "-packed", Source::Colors4, 4, true},
        EncoderCase{"NetpbmEightBit", Tool::Netpbm, "-8bit", Source::Colors200, 8, true},
        EncoderCase{"NetpbmTrueColor", Tool::Netpbm, "-24bit", Source::TrueColor, 24, false},
        EncoderCase{"NetpbmMonochrome", Tool::Netpbm, "", Source::Mono, 1, true},
        EncoderCase{"PillowPalette", Tool::Pillow, "P", Source::Colors200, 8, true},
        EncoderCase{"PillowTrueColor", Tool::Pillow, "RGB", Source::TrueColor, 24, false},
        EncoderCase{"PillowMonochrome", Tool::Pillow, "1", Source::Mono, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Lines stored as they are ---------------------------------------------------

struct StoredCase {
    const char* name;
    uint8_t bits, planes;
    uint8_t encoding;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class PcxStoredLines : public PcxTest, public ::testing::WithParamInterface<StoredCase> {};

// Encoding 0 (GraphicsMagick's writer without compression) stores the lines
// as they are; bytes with their two top bits set are pixels, not counts.
// Every other encoding value is run-length, as the independent decoders
// read it.
TEST_P(PcxStoredLines, ShowAsTheIndependentDecodersShowThem) {
    const StoredCase& c = GetParam();
    constexpr int W = 13, H = 5;
    const int planeBytes = ((W * c.bits + 7) / 8 + 1) & ~1;
    Bytes lines;
    for (int y = 0; y < H; ++y)
        for (int p = 0; p < c.planes; ++p)
            for (int k = 0; k < planeBytes; ++k) lines.push_back(static_cast<uint8_t>(0xC1 + 37 * k + 11 * y + 89 * p));
    testsupport::PcxBytes file;
    file.kind(c.bits, c.planes).window(W, H).encoding(c.encoding).rampColors();
    if (c.encoding == 0)
        file.data(lines);
    else
        file.encoded(lines);
    if (c.bits == 8 && c.planes == 1) file.trailer();
    const std::string path = testsupport::WriteFile("stored.pcx", file.bytes());
    ASSERT_EQ(LoadPath(path), 1);
    // Each pixel as the bytes give it: the first plane line's bit or byte, or
    // for 24 bits one byte of each of the three plane lines.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint8_t* line = lines.data() + static_cast<size_t>(y) * c.planes * planeBytes;
            if (c.planes == 3) {
                const uint32_t want = uint32_t{line[x]} << 16 | uint32_t{line[planeBytes + x]} << 8 |
                                      line[2 * planeBytes + x];
                ASSERT_EQ(Shown(x, y), want) << x << ", " << y;
            } else {
                const int bit = x * c.bits;
                const uint32_t want = uint32_t(line[bit / 8] >> (8 - c.bits - bit % 8)) & ((1u << c.bits) - 1);
                ASSERT_EQ(Pixel(x, y), want) << x << ", " << y;
            }
        }
    // The decoders differ among themselves over a black-and-white
    // picture's colours.
    if (c.bits == 1) return;
    if (testsupport::ExpectPixelsAsReferences(path) == 0)
        GTEST_SKIP() << "no independent decoder (Pillow, ImageMagick, GraphicsMagick, netpbm, ffmpeg) is installed";
}

INSTANTIATE_TEST_SUITE_P(Files, PcxStoredLines,
                         ::testing::Values(StoredCase{"OneBit", 1, 1, 0}, StoredCase{"TwoBits", 2, 1, 0},
                                           StoredCase{"FourBits", 4, 1, 0}, StoredCase{"EightBits", 8, 1, 0},
                                           StoredCase{"TwentyFourBits", 8, 3, 0},
                                           StoredCase{"TwoBitsRunLength", 2, 1, 1},
                                           StoredCase{"FourBitsRunLength", 4, 1, 1},
                                           StoredCase{"EightBitsEncodingTwoIsRunLength", 8, 1, 2},
                                           StoredCase{"TwentyFourBitsEncodingTwoIsRunLength", 8, 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A CGA picture's header holds a background colour number in the top bits
// of byte 16 and the adapter's palette bits in byte 19, not colours. The
// independent decoders that read 2-bit pictures all take the bytes as the
// colours they stand for, and so does the viewer (of a version that trusts
// its header colours).
TEST_F(PcxTest, ACgaHeaderIsReadAsColoursAsTheIndependentDecodersReadIt) {
    testsupport::PcxBytes file;
    file.kind(2, 1).window(13, 3).color(0, 0x10, 0, 0).color(1, 0x40, 0, 0);
    file.encoded({0x1B, 0xE4, 0x6C, 0xFF, 0x00, 0x55, 0xAA, 0x1B, 0x93, 0xC6, 0x39, 0x27});
    const std::string path = testsupport::WriteFile("cga.pcx", file.bytes());
    ASSERT_EQ(LoadPath(path), 1);
    EXPECT_EQ(Shown(0, 0), 0x100000u);
    EXPECT_EQ(Shown(1, 0), 0x400000u);
    EXPECT_EQ(Shown(2, 0), 0u);
    if (testsupport::ExpectPixelsAsReferences(path) == 0)
        GTEST_SKIP() << "no independent decoder (ImageMagick, GraphicsMagick, netpbm, ffmpeg) is installed";
}

}  // namespace

// ---- Files of an image library's test suite --------------------------------------

struct CorpusCase {
    const char* file;
    int16_t result;
    uint16_t dibBits;
    bool samePixelsAsPillow;  // false where the file is damaged or Pillow reads it otherwise
};

class PcxCorpus : public PcxTest, public ::testing::WithParamInterface<CorpusCase> {};

TEST_P(PcxCorpus, LoadsAsAnIndependentDecoderReadsIt) {
    const CorpusCase& c = GetParam();
    std::string path = testsupport::CorpusPath(c.file);
    ASSERT_EQ(LoadPath(path), c.result);
    if (c.result == 0) {
        EXPECT_TRUE(Empty());
        return;
    }
    BITMAPINFOHEADER info = Info();
    EXPECT_EQ(info.biBitCount, c.dibBits);
    if (!c.samePixelsAsPillow) return;
    std::string python = PillowPython();
    if (python.empty()) GTEST_SKIP() << "Pillow is not installed";
    testsupport::RgbPicture pillow;
    ASSERT_TRUE(testsupport::PillowRgb(python, path, &pillow));
    const int w = pillow.width;
    const int h = pillow.height;
    ASSERT_EQ(info.biHeight, h);
    ASSERT_EQ(info.biWidth, (w + 3) & ~3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_EQ(Shown(x, y), testsupport::RgbAt(pillow, static_cast<size_t>(y) * w + x)) << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PcxCorpus,
    ::testing::Values(CorpusCase{"odd_stride.pcx", 1, 8, true},  // bytesPerLine = W, odd
                      CorpusCase{"pil184.pcx", 1, 1, true},      // window from (1, 1)
                      // Plane 0 and 1 set: the value is 3 (older Pillow reads 5).
                      CorpusCase{"p_4_planes.pcx", 1, 4, false},
                      // bytesPerLine 12 for 88 pixels of 8 bits: damaged.
                      CorpusCase{"01r_00.pcx", 1, 8, false},
                      CorpusCase{"ossfuzz-4836216264589312.pcx", 0, 0, false}),  // 2 planes
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// GraphicsMagick writes a black-and-white picture with two black header
// colours and an empty trailer: black on white, as every decoder shows it.
TEST_F(PcxCorpus, AnEmptyTrailerLeavesABlackAndWhitePictureBlackOnWhite) {
    testsupport::PcxBytes file;
    file.kind(1, 1).window(9, 2).data({0xAA, 0x80, 0x0F, 0x00});
    file.tail = Bytes(769, 0);
    file.tail[0] = 12;
    ASSERT_EQ(Load(file.bytes()), 1);
    EXPECT_EQ(Shown(0, 0), 0xFFFFFFu);
    EXPECT_EQ(Shown(1, 0), 0x000000u);
    EXPECT_EQ(Shown(8, 0), 0xFFFFFFu);
    EXPECT_EQ(Shown(0, 1), 0x000000u);
    EXPECT_EQ(Shown(7, 1), 0xFFFFFFu);
}

TEST_F(PcxCorpus, FourPlanesOfOnePixel) {
    ASSERT_EQ(LoadPath(testsupport::CorpusPath("p_4_planes.pcx")), 1);
    EXPECT_EQ(Pixel(0, 0), 3u);
    EXPECT_EQ(Shown(0, 0), 0xFF0000u);
}
