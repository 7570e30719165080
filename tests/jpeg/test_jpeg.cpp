// SPDX-License-Identifier: MIT
// The JPEG loader against Pillow and ImageMagick (and ffmpeg, whose decoder
// is its own) on files libjpeg's own encoder wrote: baseline, progressive, arithmetic-coded, with restart
// markers, grey, CMYK and YCCK, every sampling, every EXIF orientation; then
// damaged, cut and oversized files.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "support/picture_writers.h"
#include "support/reference_tools.h"

namespace {

using testsupport::Bytes;
using testsupport::JpegKind;
using testsupport::JpegSpec;
using testsupport::ShownPicture;

class JpegLoad : public testsupport::ShowTest {
protected:
    int16_t Load(const Bytes& file, const std::string& name = "picture.jpg") {
        path = testsupport::WriteFile(name, file);
        SetCurrentFileName(path);
        return LoadChosenFile(0);
    }
    // The shown picture against Pillow's and ImageMagick's of the same file;
    // skips when neither is installed.
    void ExpectAsReferences(int tolerance) {
        const ShownPicture shown = testsupport::CurrentShownPicture();
        bool compared = false;
        for (const ShownPicture& reference : {testsupport::PillowShown(path), testsupport::MagickShown(path)}) {
            if (reference.width == 0) continue;
            testsupport::ExpectSamePicture(shown, reference, tolerance);
            compared = true;
        }
        if (!compared) GTEST_SKIP() << "neither Pillow (python3-pil) nor ImageMagick (imagemagick) is installed";
    }
    static int16_t LoadInto(void* fixture, const Bytes& file) { return static_cast<JpegLoad*>(fixture)->Load(file); }
    std::string path;
};

struct KindCase {
    const char* name;
    JpegKind kind;
    int h, v;
    int bitCount;
    int tolerance;  // inks to colours round differently from one program to the next
};

const KindCase KIND_CASES[] = {
    {"baseline_420", JpegKind::Baseline, 2, 2, 24, 0},
    {"baseline_422", JpegKind::Baseline, 2, 1, 24, 0},
    {"baseline_444", JpegKind::Baseline, 1, 1, 24, 0},
    {"baseline_440", JpegKind::Baseline, 1, 2, 24, 0},
    {"progressive_420", JpegKind::Progressive, 2, 2, 24, 0},
    {"progressive_444", JpegKind::Progressive, 1, 1, 24, 0},
    {"arithmetic", JpegKind::Arithmetic, 2, 2, 24, 0},
    {"restart_markers", JpegKind::Restarts, 2, 2, 24, 0},
    {"grey", JpegKind::Grey, 1, 1, 8, 0},
    {"grey_progressive", JpegKind::GreyProgressive, 1, 1, 8, 0},
    {"cmyk", JpegKind::Cmyk, 1, 1, 24, 1},
    {"ycck", JpegKind::Ycck, 1, 1, 24, 1},
};

class JpegKinds : public JpegLoad, public ::testing::WithParamInterface<KindCase> {};

// Grey is an 8-bit DIB, the rest 24 bits; Pillow and ImageMagick read
// through the same libjpeg, so the pixels are theirs exactly.
TEST_P(JpegKinds, ShowTheReferencePixels) {
    const KindCase& c = GetParam();
    JpegSpec spec;
    spec.kind = c.kind;
    spec.hSampling = c.h;
    spec.vSampling = c.v;
    // 101 x 67: neither side a whole number of blocks or MCUs.
    ASSERT_EQ(Load(testsupport::WriteJpeg(spec, 101, 67)), 1);
    const BITMAPINFOHEADER info = testsupport::CurrentDibInfo();
    EXPECT_EQ(info.biWidth, 101);
    EXPECT_EQ(info.biHeight, 67);
    EXPECT_EQ(info.biBitCount, c.bitCount);
    ExpectAsReferences(c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, JpegKinds, ::testing::ValuesIn(KIND_CASES),
                         [](const ::testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// ffmpeg decodes JPEG with its own code, not libjpeg's: its pictures match
// within 3 a channel (its inverse transform and colour conversion round
// otherwise), grey within 1. Pictures without chroma sampling, whose
// smoothing differs more between decoders.
TEST_F(JpegLoad, ShowWhatFfmpegDecodes) {
    if (!testsupport::Runs("command -v ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    for (JpegKind kind : {JpegKind::Baseline, JpegKind::Progressive, JpegKind::Restarts, JpegKind::Grey}) {
        JpegSpec spec;
        spec.kind = kind;
        spec.hSampling = spec.vSampling = 1;
        ASSERT_EQ(Load(testsupport::WriteJpeg(spec, 101, 67)), 1);
        const std::string out = testsupport::ScratchDir() + "/ffmpeg.ppm";
        ASSERT_TRUE(testsupport::Runs("ffmpeg -nostdin -loglevel error -y -i '" + path + "' -pix_fmt rgb24 '" + out +
                                      "'"));
        const testsupport::RgbPicture ffmpeg = testsupport::ReadPpm(out);
        testsupport::ExpectSamePicture(testsupport::CurrentShownPicture(),
                                       ShownPicture{ffmpeg.width, ffmpeg.height, testsupport::PackedRgb(ffmpeg)},
                                       kind == JpegKind::Grey ? 1 : 3);
    }
}

// The inks by the numbers: no ink is white, so the picture shows the colours
// it was made from, within what JPEG keeps of them.
TEST_F(JpegLoad, InksAreTurnedIntoTheirColours) {
    JpegSpec spec;
    spec.kind = JpegKind::Cmyk;
    spec.quality = 100;
    spec.hSampling = spec.vSampling = 1;
    ASSERT_EQ(Load(testsupport::WriteJpeg(spec, 48, 32)), 1);
    const ShownPicture shown = testsupport::CurrentShownPicture();
    int far = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x)
            for (int shift = 0; shift < 24; shift += 8) {
                const int got = static_cast<int>((shown.pixels[y * 48 + x] >> shift) & 0xFF);
                const int want = static_cast<int>((testsupport::JpegColourOf(x, y) >> shift) & 0xFF);
                far += std::abs(got - want) > 24;
            }
    EXPECT_EQ(far, 0);
}

class JpegOrientations : public JpegLoad, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

// Each EXIF orientation, in either byte order, turns the picture as Pillow's
// exif_transpose does; 5 to 8 swap its sides.
TEST_P(JpegOrientations, TurnThePictureUpright) {
    const auto [orientation, bigEndian] = GetParam();
    for (JpegKind kind : {JpegKind::Baseline, JpegKind::Grey, JpegKind::Cmyk}) {
        JpegSpec spec;
        spec.kind = kind;
        spec.orientation = orientation;
        spec.bigEndianExif = bigEndian;
        ASSERT_EQ(Load(testsupport::WriteJpeg(spec, 45, 29)), 1);
        const BITMAPINFOHEADER info = testsupport::CurrentDibInfo();
        EXPECT_EQ(info.biWidth, orientation >= 5 ? 29 : 45);
        EXPECT_EQ(info.biHeight, orientation >= 5 ? 45 : 29);
        const ShownPicture pillow = testsupport::PillowShown(path);
        if (pillow.width == 0) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
        testsupport::ExpectSamePicture(testsupport::CurrentShownPicture(), pillow, kind == JpegKind::Cmyk ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(AllEight, JpegOrientations, ::testing::Combine(::testing::Range(1, 9), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
                             return "orientation" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_big_endian" : "_little_endian");
                         });

// The name picks the loader in any case, .JPEG as well as .JPG.
TEST_F(JpegLoad, TheNamesThatPickIt) {
    const Bytes file = testsupport::WriteJpeg(JpegSpec{}, 16, 16);
    for (const char* name : {"a.jpg", "b.JPG", "c.jpeg", "d.Jpeg", "e.jpg.bak"}) EXPECT_EQ(Load(file, name), 1) << name;
}

// A sequential file cut short shows its rows up to the cut and black below
// (not libjpeg's grey fill), and is loaded.
TEST_F(JpegLoad, ACutSequentialFileShowsTheRowsBeforeTheCut) {
    JpegSpec spec;
    spec.hSampling = spec.vSampling = 1;
    const Bytes whole = testsupport::WriteJpeg(spec, 64, 96);
    ASSERT_EQ(Load(whole), 1);
    const ShownPicture full = testsupport::CurrentShownPicture();
    ASSERT_EQ(Load(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))), 1);
    const ShownPicture cut = testsupport::CurrentShownPicture();
    // Some rows at the top are whole, the bottom row is black, and every
    // row is either the picture's or black from some row on.
    EXPECT_TRUE(std::equal(cut.pixels.begin(), cut.pixels.begin() + 64 * 8, full.pixels.begin()));
    int firstBlackRow = 96;
    for (int y = 95; y >= 0; --y) {
        bool black = true;
        for (int x = 0; x < 64; ++x) black = black && cut.pixels[y * 64 + x] == 0;
        if (!black) break;
        firstBlackRow = y;
    }
    EXPECT_LT(firstBlackRow, 96);
    EXPECT_GT(firstBlackRow, 8);
}

// A progressive file cut inside a later scan shows what the scans before
// made: the whole picture, coarser.
TEST_F(JpegLoad, ACutProgressiveFileShowsTheWholePictureCoarser) {
    JpegSpec spec;
    spec.kind = JpegKind::Progressive;
    const Bytes whole = testsupport::WriteJpeg(spec, 64, 96);
    ASSERT_EQ(Load(whole), 1);
    const ShownPicture full = testsupport::CurrentShownPicture();
    // Behind the third start of scan: the DC scan and the first AC scan are whole.
    size_t cut = 0;
    for (size_t i = 0, scans = 0; i + 1 < whole.size() && cut == 0; ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA && ++scans == 3) cut = i + 40;
    ASSERT_GT(cut, 0u);
    ASSERT_LT(cut, whole.size());
    ASSERT_EQ(Load(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))), 1);
    const ShownPicture coarse = testsupport::CurrentShownPicture();
    ASSERT_EQ(coarse.pixels.size(), full.pixels.size());
    // The bottom-right block is near the picture's colour (not black).
    const uint32_t want = full.pixels[95 * 64 + 63], got = coarse.pixels[95 * 64 + 63];
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 48);
}

// A file that fails before its first row (here, cut inside a marker that
// follows the first scan) is not loaded, and holds nothing.
TEST_F(JpegLoad, AFileThatFailsBeforeItsFirstRowIsNotLoaded) {
    JpegSpec spec;
    spec.kind = JpegKind::Progressive;
    const Bytes whole = testsupport::WriteJpeg(spec, 64, 96);
    size_t cut = 0;
    for (size_t i = 0, tables = 0; i + 1 < whole.size() && cut == 0; ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xC4 && ++tables == 3) cut = i + 8;
    ASSERT_GT(cut, 0u);
    EXPECT_EQ(Load(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))), 0);
    EXPECT_EQ(Show.CurrentImage.packedDib, 0u);
}

TEST_F(JpegLoad, DamagedHeadersLoadNothing) {
    const Bytes good = testsupport::WriteJpeg(JpegSpec{}, 16, 16);
    Bytes noStart = good;
    noStart[1] = 0x00;
    for (const Bytes& file : {Bytes{}, Bytes{0xFF, 0xD8}, Bytes(good.begin(), good.begin() + 100), noStart}) {
        EXPECT_EQ(Load(file), 0);
        EXPECT_EQ(Show.CurrentImage.packedDib, 0u);
    }
}

// The layer's ceilings are asked before any pixel memory is taken, counting
// what libjpeg keeps of a progressive file besides the DIB.
TEST_F(JpegLoad, APictureOverTheCeilingsIsRefusedFirst) {
    JpegSpec spec;
    spec.kind = JpegKind::Progressive;
    spec.hSampling = spec.vSampling = 1;
    // 256 x 256: a DIB of 192 KiB, and 384 KiB of coefficients.
    const Bytes file = testsupport::WriteJpeg(spec, 256, 256);
    const platform::MemoryLimits saved = platform::GetMemoryLimits();
    platform::SetMemoryLimits({1u << 20, 512u << 10});
    const uint64_t allocationsBefore = platform::AllocationCount();
    const int16_t result = Load(file);
    const LoadFailure why = Show.loadFailure;
    const uint64_t allocations = platform::AllocationCount() - allocationsBefore;
    platform::SetMemoryLimits({1u << 20, 1u << 20});
    const int16_t roomy = Load(file);
    platform::SetMemoryLimits(saved);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(why, LoadFailure::OutOfMemory) << "said as memory that cannot be had";
    EXPECT_EQ(allocations, 1u);  // the read buffer alone
    EXPECT_EQ(roomy, 1);
}

// ---- Markers and scans that cost more than a picture should -----------------

// An APP1 marker holding an EXIF block whose IFD0 has the one entry
// Orientation, of the given TIFF type (3 SHORT, 4 LONG), little-endian.
Bytes ExifMarker(uint32_t orientation, uint16_t type = 3) {
    Bytes b = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0};
    testsupport::Put32(b, 8);  // IFD0 right behind the TIFF header
    testsupport::Put16(b, 1);
    testsupport::Put16(b, 0x0112);
    testsupport::Put16(b, type);
    testsupport::Put32(b, 1);
    testsupport::Put32(b, orientation);  // a SHORT's value in the field's first two bytes
    testsupport::Put32(b, 0);
    b[2] = static_cast<uint8_t>((b.size() - 2) >> 8);
    b[3] = static_cast<uint8_t>(b.size() - 2);
    return b;
}

// The start of image, the markers given, then the rest of a 40 x 24 file.
Bytes WithMarkers(const std::vector<Bytes>& markers) {
    const Bytes good = testsupport::WriteJpeg(JpegSpec{}, 40, 24);
    Bytes file(good.begin(), good.begin() + 2);
    for (const Bytes& m : markers) file.insert(file.end(), m.begin(), m.end());
    file.insert(file.end(), good.begin() + 2, good.end());
    return file;
}

Bytes EmptyApp1Flood(int count) {
    Bytes flood;
    for (int i = 0; i < count; ++i) flood.insert(flood.end(), {0xFF, 0xE1, 0x00, 0x02});
    return flood;
}

int pumpCalls = 0;
int16_t CountingPump() {
    ++pumpCalls;
    return 0;
}
int16_t StoppingPump() {
    ++pumpCalls;
    return 1;
}

// The first EXIF block decides, as other readers take it, behind 100 000
// empty APP1 markers (which libjpeg's own saving of markers took seconds
// for) and before a second block that says otherwise; an orientation
// stored as a LONG turns the picture as one stored as a SHORT.
TEST_F(JpegLoad, TheFirstExifBlockDecidesBehindAFloodOfMarkers) {
    struct Case {
        const char* what;
        std::vector<Bytes> markers;
        bool turned;
    } cases[] = {
        {"a SHORT 6 behind the flood", {EmptyApp1Flood(100000), ExifMarker(6)}, true},
        {"a LONG 6", {ExifMarker(6, 4)}, true},
        {"a normal first block, then a 6", {ExifMarker(1), ExifMarker(6)}, false},
        {"a broken first block, then a 6", {ExifMarker(9), ExifMarker(6)}, false},
        {"a 6, then a normal block", {ExifMarker(6), ExifMarker(1)}, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Load(WithMarkers(c.markers)), 1) << c.what;
        EXPECT_EQ(testsupport::CurrentDibInfo().biWidth, c.turned ? 24 : 40) << c.what;
    }
}

// The header's reading looks at the messages as the rows' reading does: a
// file of megabytes of markers before its picture is stopped inside them,
// with no picture and nothing to say about it.
TEST_F(JpegLoad, TheUserStopsALoadInsideItsMarkers) {
    const Bytes file = WithMarkers({EmptyApp1Flood(200000)});  // 800 KB
    pumpCalls = 0;
    Show.loadHost.pumpPendingMessage = CountingPump;
    ASSERT_EQ(Load(file), 1);
    const int calls = pumpCalls;
    const int rows = 24;  // the rows look at the messages once each
    EXPECT_GE(calls - rows, 20) << "every 32 KB of markers";
    pumpCalls = 0;
    Show.loadHost.pumpPendingMessage = StoppingPump;
    EXPECT_EQ(Load(file), 0);
    Show.loadHost.pumpPendingMessage = PumpPendingMessage;
    EXPECT_EQ(pumpCalls, 1);
    EXPECT_EQ(Show.CurrentImage.packedDib, 0u);
    EXPECT_EQ(Show.loadFailure, LoadFailure::Stopped);
}

// A progressive file whose third scan comes again 600 times (a few bytes
// make a scan, and each passes over the whole picture) shows what its
// scans made once their work passes the budget: nearly the clean picture,
// for a few times the clean file's work, where the scan count alone let 500
// scans run. The work is counted by libjpeg's calls between its rows of
// blocks, each of which looks at the messages.
TEST_F(JpegLoad, ManyScansStopAtTheWorkBudget) {
    JpegSpec spec;
    spec.kind = JpegKind::GreyProgressive;
    const Bytes clean = testsupport::WriteJpeg(spec, 128, 128);
    std::vector<size_t> scans;
    for (size_t i = 0; i + 1 < clean.size(); ++i)
        if (clean[i] == 0xFF && clean[i + 1] == 0xDA) scans.push_back(i);
    ASSERT_GE(scans.size(), 4u);
    // The third scan runs from its start of scan to the marker behind its data.
    size_t end = scans[2] + 2;
    while (!(clean[end] == 0xFF && clean[end + 1] != 0 && (clean[end + 1] < 0xD0 || clean[end + 1] > 0xD7))) ++end;
    const Bytes scan(clean.begin() + static_cast<std::ptrdiff_t>(scans[2]), clean.begin() + static_cast<std::ptrdiff_t>(end));
    Bytes flood(clean.begin(), clean.end() - 2);  // all but the end of image
    for (int i = 0; i < 600; ++i) flood.insert(flood.end(), scan.begin(), scan.end());
    flood.insert(flood.end(), {0xFF, 0xD9});

    Show.loadHost.pumpPendingMessage = CountingPump;
    pumpCalls = 0;
    ASSERT_EQ(Load(clean), 1);
    const int cleanCalls = pumpCalls;
    const ShownPicture want = testsupport::CurrentShownPicture();
    pumpCalls = 0;
    ASSERT_EQ(Load(flood), 1);
    const int floodCalls = pumpCalls;
    Show.loadHost.pumpPendingMessage = PumpPendingMessage;
    EXPECT_LT(floodCalls, 4 * cleanCalls) << cleanCalls;
    const ShownPicture got = testsupport::CurrentShownPicture();
    ASSERT_EQ(got.pixels.size(), want.pixels.size());
    // The copies set the band's coefficients again to their values before
    // the refinement that followed: the picture is a little coarser.
    long difference = 0;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        difference += std::abs(static_cast<int>(got.pixels[i] & 0xFF) - static_cast<int>(want.pixels[i] & 0xFF));
    EXPECT_LT(difference, 4 * static_cast<long>(got.pixels.size())) << "nearly the clean picture";
}

TEST_F(JpegLoad, RefusedAllocationsLeaveNothingBehind) {
    JpegSpec spec;
    spec.orientation = 6;  // the strip as well
    const Bytes file = testsupport::WriteJpeg(spec, 20, 10);
    testsupport::ExpectRefusedAllocationsLeaveNothing(file, this, LoadInto);
}

// Cut at every length and each byte flipped, baseline and progressive: no
// crash, no leak, the same picture on a second load of the same bytes.
TEST_F(JpegLoad, EveryCutAndFlipIsDefined) {
    for (JpegKind kind : {JpegKind::Baseline, JpegKind::Progressive}) {
        JpegSpec spec;
        spec.kind = kind;
        spec.orientation = 8;
        spec.quality = 50;
        const Bytes file = testsupport::WriteJpeg(spec, 24, 16);
        testsupport::ExpectEveryCutAndFlipDefined(file, this, LoadInto);
    }
}

}  // namespace
