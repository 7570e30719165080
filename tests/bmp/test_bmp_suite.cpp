// SPDX-License-Identifier: MIT
// The public BMP suite's good (g/) and questionable (q/) files through the
// reader: which are shown, which load without a picture, which are refused,
// and the shown ones pixel for pixel against netpbm's bmptopnm, or where
// netpbm cannot read them against ImageMagick or stb_image.
#include <cctype>
#include <string>
#include <vector>

#include "bmp/bmp.h"
#include "dib/dib.h"
#include "platform/testing.h"
#include "shell/shell.h"
#include "support/reference_tools.h"
#include "support/test_support.h"

#if __has_include(<stb/stb_image.h>)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO_WARNINGS
#include <stb/stb_image.h>
#define VISTREL_HAVE_STB 1
#endif

namespace {

using testsupport::Bytes;

enum class Outcome {
    Shown,      // loaded with a device bitmap, compared with netpbm
    // Loaded with a device bitmap and compared with ImageMagick or stb_image:
    // netpbm refuses it or misreads its top-byte masks (and Pillow shows the
    // pixels an RLE file's runs skip in colour 0).
    ShownByImageMagick,
    ShownByStb,
    NoPicture,  // loaded, but the layer has no conversion for it
    Refused,    // not loaded
};

// stb_image's decode of a file to red, green and blue; none when it cannot.
testsupport::RgbPicture StbRgb(const std::string& path) {
#ifdef VISTREL_HAVE_STB
    testsupport::RgbPicture p;
    int channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &p.width, &p.height, &channels, 3);
    if (!data) return {};
    p.rgb.assign(data, data + 3 * static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    stbi_image_free(data);
    return p;
#else
    (void)path;
    return {};
#endif
}

struct SuiteCase {
    const char* file;
    Outcome outcome;
    int tolerance = 0;  // channels of other than 1, 2, 4 or 8 bits: scaled there, bits repeated here
    // The file the reference decoder reads instead: the suite's same picture
    // in another form, where that decoder misreads or refuses this one.
    const char* reference = nullptr;
};

void PrintTo(const SuiteCase& c, std::ostream* os) { *os << c.file; }

class BmpSuite : public testsupport::ShowTest, public ::testing::WithParamInterface<SuiteCase> {};

TEST_P(BmpSuite, LoadsAsExpected) {
    const SuiteCase& c = GetParam();
    const std::string path = testsupport::CorpusPath(std::string("bmp/") + c.file);
    ASSERT_TRUE(testsupport::FileExists(path)) << path;
    SetCurrentFileName(path);
    const int16_t result = RunLoader(LoadBmp, 0);
    if (c.outcome == Outcome::Refused) {
        EXPECT_EQ(result, 0);
        return;
    }
    ASSERT_EQ(result, 1);
    if (c.outcome == Outcome::NoPicture) {
        EXPECT_EQ(Show.CurrentImage.deviceBitmap, 0);
        EXPECT_EQ(Show.CurrentImage.bitmapFailed, 0);
        return;
    }
    int width = 0, height = 0;
    const uint32_t* pixels = platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &width, &height);
    ASSERT_NE(pixels, nullptr);

    const std::string source = c.reference ? testsupport::CorpusPath(std::string("bmp/") + c.reference) : path;
    if (c.outcome == Outcome::ShownByImageMagick || c.outcome == Outcome::ShownByStb) {
        testsupport::RgbPicture other;
        if (c.outcome == Outcome::ShownByStb) {
            other = StbRgb(source);
            if (other.width == 0) GTEST_SKIP() << "stb_image (libstb-dev) is not installed";
        } else {
            other = testsupport::ReferenceDecode(testsupport::Reference::ImageMagick, source);
            if (other.width == 0) GTEST_SKIP() << "ImageMagick is not installed or cannot read " << source;
        }
        ASSERT_EQ(width, other.width);
        ASSERT_EQ(height, other.height);
        const std::vector<uint32_t> expected = testsupport::PackedRgb(other);
        testsupport::ExpectPixelsNear(pixels, expected, width, c.tolerance);
        return;
    }
    const std::string reference =
        testsupport::WriteFile("reference.bmp", testsupport::MasksInsideTheHeader(testsupport::ReadFileBytes(source)));
    const testsupport::RgbPicture netpbm = testsupport::NetpbmBmp(reference);
    const std::vector<uint32_t> expected = testsupport::PackedRgb(netpbm);
    if (expected.empty()) GTEST_SKIP() << "netpbm (bmptopnm, ppmtoppm) is not available or cannot read it";
    ASSERT_EQ(width, netpbm.width);
    ASSERT_EQ(height, netpbm.height);
    testsupport::ExpectPixelsNear(pixels, expected, width, c.tolerance);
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
        SuiteCase{"q/pal4rletrns.bmp", Outcome::ShownByImageMagick}, SuiteCase{"q/pal8offs.bmp", Outcome::Shown},
        SuiteCase{"q/pal8os2sp.bmp", Outcome::Shown, 0, "g/pal8.bmp"}, SuiteCase{"q/pal8os2v2-16.bmp", Outcome::Shown, 0, "g/pal8.bmp"},
        SuiteCase{"q/pal8os2v2.bmp", Outcome::Shown, 0, "g/pal8.bmp"}, SuiteCase{"q/pal8oversizepal.bmp", Outcome::Shown, 0, "g/pal8.bmp"},
        SuiteCase{"q/pal8rletrns.bmp", Outcome::ShownByImageMagick}, SuiteCase{"q/rgb16-231.bmp", Outcome::Shown, 1},
        SuiteCase{"q/rgb24jpeg.bmp", Outcome::Refused}, SuiteCase{"q/rgb24largepal.bmp", Outcome::Shown},
        SuiteCase{"q/rgb24lprof.bmp", Outcome::Shown}, SuiteCase{"q/rgb24png.bmp", Outcome::Refused},
        SuiteCase{"q/rgb24prof.bmp", Outcome::Shown}, SuiteCase{"q/rgb32-111110.bmp", Outcome::Shown, 1, "g/rgb24.bmp"},
        SuiteCase{"q/rgb32bf-xbgr.bmp", Outcome::Shown, 0, "g/rgb24.bmp"}, SuiteCase{"q/rgb32fakealpha.bmp", Outcome::Shown},
        SuiteCase{"q/rgb32h52.bmp", Outcome::Shown, 0, "g/rgb24.bmp"}, SuiteCase{"q/rgba16-4444.bmp", Outcome::Shown},
        SuiteCase{"q/rgba32.bmp", Outcome::ShownByStb},
        SuiteCase{"q/rgba32abf.bmp", Outcome::ShownByStb, 0, "q/rgba32.bmp"},
        SuiteCase{"q/rgba32h56.bmp", Outcome::ShownByStb, 0, "q/rgba32.bmp"}),
    [](const auto& info) {
        std::string name = info.param.file;
        name = name.substr(0, 1) + "_" + name.substr(2, name.size() - 6);
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
