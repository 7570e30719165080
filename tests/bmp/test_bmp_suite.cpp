// The public BMP suite's good (g/) and questionable (q/) files through the
// reader: which are shown, which load without a picture, which are refused,
// and the shown ones pixel for pixel against netpbm's bmptopnm.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bmp/bmp.h"
#include "dib/dib.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "support/test_support.h"

namespace {

using testsupport::Bytes;

enum class Outcome {
    Shown,      // loaded with a device bitmap, compared with netpbm
    ShownOnly,  // loaded with a device bitmap; netpbm refuses it or misreads its top-byte masks
    NoPicture,  // loaded, but the layer has no conversion for it
    Refused,    // not loaded
};

struct SuiteCase {
    const char* file;
    Outcome outcome;
    int tolerance = 0;  // channels of other than 1, 2, 4 or 8 bits: scaled there, bits repeated here
    // The file netpbm reads instead: the suite's same picture in another form,
    // where netpbm misreads masks in the top byte of a pixel.
    const char* reference = nullptr;
};

void PrintTo(const SuiteCase& c, std::ostream* os) { *os << c.file; }

uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// netpbm takes the masks of a 108- or 124-byte header but reads those behind
// a 40-byte header as 5-5-5, and mixes an alpha mask into the colours: the
// same picture with its masks in a 108-byte header and no alpha.
Bytes MasksInsideTheHeader(Bytes file) {
    if (file.size() < 70 || Get32(file, 30) != BI_BITFIELDS) return file;
    if (Get32(file, 14) == 108 || Get32(file, 14) == 124) Set32(file, 66, 0);
    if (Get32(file, 14) != 40) return file;
    Bytes masks(file.begin() + 54, file.begin() + 66);
    file.erase(file.begin() + 54, file.begin() + 66);
    masks.resize(108 - 40, 0);
    file.insert(file.begin() + 54, masks.begin(), masks.end());
    Set32(file, 14, 108);
    Set32(file, 10, Get32(file, 10) + 108 - 40 - 12);
    return file;
}

std::vector<uint32_t> NetpbmPixels(const std::string& path, int* width, int* height) {
    FILE* pipe = popen(("bmptopnm '" + path + "' 2>/dev/null | ppmtoppm 2>/dev/null").c_str(), "r");
    if (!pipe) return {};
    Bytes out;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.insert(out.end(), buffer, buffer + n);
    pclose(pipe);
    size_t pos = 2;
    auto number = [&]() {
        while (pos < out.size() && std::isspace(out[pos])) ++pos;
        long v = 0;
        while (pos < out.size() && std::isdigit(out[pos])) v = v * 10 + (out[pos++] - '0');
        return v;
    };
    if (out.size() < 2 || out[0] != 'P' || out[1] != '6') return {};
    *width = static_cast<int>(number());
    *height = static_cast<int>(number());
    if (number() != 255) return {};
    ++pos;
    const size_t count = static_cast<size_t>(*width) * *height;
    if (out.size() - pos < 3 * count) return {};
    std::vector<uint32_t> pixels(count);
    for (size_t i = 0; i < count; ++i, pos += 3)
        pixels[i] = (uint32_t{out[pos]} << 16) | (uint32_t{out[pos + 1]} << 8) | out[pos + 2];
    return pixels;
}

class BmpSuite : public testsupport::ShowTest, public ::testing::WithParamInterface<SuiteCase> {};

TEST_P(BmpSuite, LoadsAsExpected) {
    const SuiteCase& c = GetParam();
    const std::string path = testsupport::CorpusPath(std::string("bmp/") + c.file);
    ASSERT_TRUE(testsupport::FileExists(path)) << path;
    SetCurrentFileName(path);
    const int16_t result = LoadBmp(0);
    if (c.outcome == Outcome::Refused) {
        EXPECT_EQ(result, 0);
        return;
    }
    ASSERT_EQ(result, 1);
    if (c.outcome == Outcome::NoPicture) {
        EXPECT_EQ(CurrentImage.deviceBitmap, 0);
        EXPECT_EQ(CurrentImage.bitmapFailed, 0);
        return;
    }
    int width = 0, height = 0;
    const uint32_t* pixels = platform::BitmapPixels(CurrentImage.deviceBitmap, &width, &height);
    ASSERT_NE(pixels, nullptr);
    if (c.outcome == Outcome::ShownOnly) return;

    int refWidth = 0, refHeight = 0;
    const std::string source = c.reference ? testsupport::CorpusPath(std::string("bmp/") + c.reference) : path;
    const std::string reference =
        testsupport::WriteFile("reference.bmp", MasksInsideTheHeader(testsupport::ReadFileBytes(source)));
    const std::vector<uint32_t> expected = NetpbmPixels(reference, &refWidth, &refHeight);
    if (expected.empty()) GTEST_SKIP() << "netpbm (bmptopnm, ppmtoppm) is not available or cannot read it";
    ASSERT_EQ(width, refWidth);
    ASSERT_EQ(height, refHeight);
    int wrong = 0;
    for (size_t i = 0; i < expected.size() && wrong < 5; ++i)
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((pixels[i] >> shift) & 0xFF) - static_cast<int>((expected[i] >> shift) & 0xFF)) >
                c.tolerance) {
                ++wrong;
                ADD_FAILURE() << "pixel " << i % width << "," << i / width << ": " << std::hex << pixels[i]
                              << " instead of " << expected[i];
                break;
            }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BmpSuite,
    ::testing::Values(
        SuiteCase{"g/pal1.bmp", Outcome::Shown}, SuiteCase{"g/pal1bg.bmp", Outcome::Shown},
        SuiteCase{"g/pal1wb.bmp", Outcome::Shown}, SuiteCase{"g/pal4.bmp", Outcome::Shown},
        SuiteCase{"g/pal4rle.bmp", Outcome::Shown}, SuiteCase{"g/pal8-0.bmp", Outcome::Shown},
        SuiteCase{"g/pal8.bmp", Outcome::Shown}, SuiteCase{"g/pal8nonsquare.bmp", Outcome::Shown},
        SuiteCase{"g/pal8os2.bmp", Outcome::Shown}, SuiteCase{"g/pal8rle.bmp", Outcome::Shown},
        SuiteCase{"g/pal8topdown.bmp", Outcome::Shown}, SuiteCase{"g/pal8v4.bmp", Outcome::Shown},
        SuiteCase{"g/pal8v5.bmp", Outcome::Shown}, SuiteCase{"g/pal8w124.bmp", Outcome::Shown},
        SuiteCase{"g/pal8w125.bmp", Outcome::Shown}, SuiteCase{"g/pal8w126.bmp", Outcome::Shown},
        SuiteCase{"g/rgb16-565.bmp", Outcome::Shown, 1}, SuiteCase{"g/rgb16-565pal.bmp", Outcome::Shown, 1},
        SuiteCase{"g/rgb16.bmp", Outcome::Shown, 1}, SuiteCase{"g/rgb24.bmp", Outcome::Shown},
        SuiteCase{"g/rgb24pal.bmp", Outcome::Shown}, SuiteCase{"g/rgb32.bmp", Outcome::Shown},
        SuiteCase{"g/rgb32bf.bmp", Outcome::Shown, 0, "g/rgb24.bmp"},
        SuiteCase{"q/pal1p1.bmp", Outcome::Shown}, SuiteCase{"q/pal2.bmp", Outcome::NoPicture},
        SuiteCase{"q/pal4rletrns.bmp", Outcome::ShownOnly}, SuiteCase{"q/pal8offs.bmp", Outcome::Shown},
        SuiteCase{"q/pal8os2sp.bmp", Outcome::ShownOnly}, SuiteCase{"q/pal8os2v2-16.bmp", Outcome::Shown, 0, "g/pal8.bmp"},
        SuiteCase{"q/pal8os2v2.bmp", Outcome::Shown, 0, "g/pal8.bmp"}, SuiteCase{"q/pal8oversizepal.bmp", Outcome::ShownOnly},
        SuiteCase{"q/pal8rletrns.bmp", Outcome::ShownOnly}, SuiteCase{"q/rgb16-231.bmp", Outcome::Shown, 1},
        SuiteCase{"q/rgb24jpeg.bmp", Outcome::Refused}, SuiteCase{"q/rgb24largepal.bmp", Outcome::Shown},
        SuiteCase{"q/rgb24lprof.bmp", Outcome::Shown}, SuiteCase{"q/rgb24png.bmp", Outcome::Refused},
        SuiteCase{"q/rgb24prof.bmp", Outcome::Shown}, SuiteCase{"q/rgb32-111110.bmp", Outcome::Shown, 1, "g/rgb24.bmp"},
        SuiteCase{"q/rgb32bf-xbgr.bmp", Outcome::Shown, 0, "g/rgb24.bmp"}, SuiteCase{"q/rgb32fakealpha.bmp", Outcome::Shown},
        SuiteCase{"q/rgb32h52.bmp", Outcome::Shown, 0, "g/rgb24.bmp"}, SuiteCase{"q/rgba16-4444.bmp", Outcome::Shown},
        SuiteCase{"q/rgba32.bmp", Outcome::ShownOnly}, SuiteCase{"q/rgba32abf.bmp", Outcome::ShownOnly},
        SuiteCase{"q/rgba32h56.bmp", Outcome::ShownOnly}),
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, 1) + "_" + name.substr(2, name.size() - 6);
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
