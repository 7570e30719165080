// SPDX-License-Identifier: MIT
// Whole files: pictures written by other encoders, the public corpus,
// damaged files, a good file cut at every length, files with a long tail
// behind the picture, and a damaged file after other pictures.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "gif/gif_fixture.h"
#include "support/reference_tools.h"

namespace giftest {
namespace {

namespace fs = std::filesystem;
using ::testing::Values;

const std::string GIF_TEST_DIR = std::string(VISTREL_SOURCE_DIR) + "/tests/gif";

// The pixels an encoder was given, as a binary PPM holds them.
using Ppm = testsupport::RgbPicture;
using testsupport::ReadPpm;

class GifFiles : public GifLoadTest {
protected:
    int16_t LoadPath(const std::string& path) {
        SetCurrentFileName(path);
        return RunLoader(LoadGif, 0);
    }
    // The picture's colours, top row first, through its DIB colour table.
    static Bytes Rgb() {
        std::vector<RGBQUAD> table = ColorTable();
        Bytes out;
        for (uint8_t index : Pixels()) {
            const RGBQUAD& q = table.at(index);
            out.insert(out.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
        }
        return out;
    }
};

struct ThirdPartyCase {
    const char* name;
    uint16_t bitCount;
};

void PrintTo(const ThirdPartyCase& c, std::ostream* os) { *os << c.name; }

class GifThirdParty : public GifFiles, public ::testing::WithParamInterface<ThirdPartyCase> {};

TEST_P(GifThirdParty, DecodesToTheEncodersPixelsLessTheirLowBits) {
    const ThirdPartyCase& c = GetParam();
    Ppm source = ReadPpm(GIF_TEST_DIR + "/data/" + c.name + ".ppm");
    ASSERT_GT(source.width, 0);
    ASSERT_EQ(LoadPath(GIF_TEST_DIR + "/data/" + c.name + ".gif"), 1);
    ASSERT_EQ(Info().biWidth, source.width);
    ASSERT_EQ(Info().biHeight, source.height);
    EXPECT_EQ(Info().biBitCount, c.bitCount);
    Bytes expected = source.rgb;
    for (uint8_t& v : expected) v &= 0xFC;
    EXPECT_EQ(Rgb(), expected);
}

INSTANTIATE_TEST_SUITE_P(Encoders, GifThirdParty,
                         Values(ThirdPartyCase{"pillow-table256", 8}, ThirdPartyCase{"pillow-table16", 4},
                                ThirdPartyCase{"pillow-table4", 4}, ThirdPartyCase{"pillow-interlaced", 8},
                                ThirdPartyCase{"magick-table32", 8}, ThirdPartyCase{"magick-table8", 4},
                                ThirdPartyCase{"magick-table2", 1}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

std::vector<std::string> GifsIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".gif") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A result of 1 is a picture or, for a trailer before any image, nothing.
void ExpectDefiniteResult(int16_t result) {
    ASSERT_TRUE(result == 0 || result == 1) << result;
    if (result == 0 || !Show.CurrentImage.headerBlock) {
        EXPECT_EQ(Show.CurrentImage.imagePresent, 0);
        EXPECT_EQ(Show.CurrentImage.packedDib, 0);
    } else {
        EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
        EXPECT_NE(Show.CurrentImage.packedDib, 0);
    }
}

TEST_F(GifFiles, EveryCorpusGifGivesADefiniteResult) {
    std::vector<std::string> names = GifsIn(VISTREL_CORPUS_DIR);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ExpectDefiniteResult(LoadPath(testsupport::CorpusPath(name)));
        ReleaseCurrentImage(Show.CurrentImage);
        Show.CurrentImage.bitmapFailed = 0;
    }
}

// Each damaged file with the result it must give. A new file in the folder
// needs its line here.
const std::map<std::string, int16_t> DAMAGED_RESULTS = {
    {"clear-codes-to-the-end.gif", 1},
    {"code-beyond-next-entry.gif", 1},
    {"code-size-one.gif", 1},
    {"code-size-twelve.gif", 0},
    {"codes-without-an-end.gif", 1},
    {"descriptor-cut-short.gif", 0},
    {"empty-sub-block-inside-the-codes.gif", 1},
    {"extension-cut-inside-a-sub-block.gif", 0},
    {"height-32768.gif", 1},
    {"interlaced-cut-in-the-third-pass.gif", 1},
    {"local-table-cut-short-without-a-global-table.gif", 1},
    {"no-global-colour-table.gif", 0},
    {"prefix-loop.gif", 1},
    {"rows-past-the-last-through-empty-sub-blocks.gif", 1},
    {"stray-zero-between-blocks.gif", 0},
    {"width-beyond-the-row-buffer.gif", 1},
    {"width-zero.gif", 0},
};

TEST_F(GifFiles, EveryDamagedFileGivesItsResult) {
    std::vector<std::string> names = GifsIn(GIF_TEST_DIR + "/damaged");
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        auto expected = DAMAGED_RESULTS.find(name);
        int16_t result = LoadPath(GIF_TEST_DIR + "/damaged/" + name);
        ExpectDefiniteResult(result);
        if (expected == DAMAGED_RESULTS.end())
            ADD_FAILURE() << "no expected result for " << name;
        else
            EXPECT_EQ(result, expected->second);
        ReleaseCurrentImage(Show.CurrentImage);
        Show.CurrentImage.bitmapFailed = 0;
    }
}

// A 5 x 3 picture at 4 bits without a pixel of colour 0, behind an extension.
struct CutFixture {
    Bytes file;
    size_t imageStart;
};

CutFixture GoodFile() {
    GifBytes gif;
    gif.header().colors(8).extension(0xF9, {{0, 0, 0, 0}});
    size_t imageStart = gif.bytes.size();
    gif.image(5, 3).pixels(3, {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 2, 3}).trailer();
    return {gif.bytes, imageStart};
}

// Rows come whole and in order: a cut file shows the first rows of the good
// one and colour 0 below them.
TEST_F(GifFiles, AFileCutAtEveryLengthShowsARowPrefixOrNothing) {
    CutFixture good = GoodFile();
    ASSERT_EQ(Load(good.file), 1);
    std::vector<Bytes> rows;
    for (int y = 0; y < 3; ++y) rows.push_back(Row(y));
    const Bytes blank(rows[0].size(), 0);

    // With the descriptor's width and height read, the image is built.
    const size_t sizeKnown = good.imageStart + 1 + 8;
    for (size_t length = 0; length < good.file.size(); ++length) {
        SCOPED_TRACE(length);
        int16_t result = Load(Bytes(good.file.begin(), good.file.begin() + static_cast<long>(length)));
        ExpectDefiniteResult(result);
        ASSERT_EQ(result, length >= sizeKnown ? 1 : 0);
        if (result == 0) continue;
        bool blankSeen = false;
        for (int y = 0; y < 3; ++y) {
            Bytes row = Row(y);
            if (row == blank) {
                blankSeen = true;
            } else {
                EXPECT_FALSE(blankSeen) << "row " << y << " after a missing row";
                EXPECT_EQ(row, rows[static_cast<size_t>(y)]) << "row " << y;
            }
        }
    }
}

// Bytes this process has read from files so far, as the kernel counts them;
// -1 where it does not tell.
long long BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

struct TailCase {
    const char* name;
    int colors;
    int rowsGiven;  // of the 10
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class GifTail : public GifFiles, public ::testing::WithParamInterface<TailCase> {};

// A 10 x 10 picture whose codes have no end code, followed by a gigabyte of
// zero bytes that take no room on disk. Each zero byte is a sub-block of
// length 0 that hands the decoder the first byte of the last sub-block once
// more: rows of it after the picture's last, or, where that byte is a clear
// code, nothing but clear codes. Neither may be read on to the file's end.
TEST_P(GifTail, ThePictureEndsTheReadingNotTheFile) {
    const TailCase& c = GetParam();
    const int codeSize = __builtin_ctz(static_cast<unsigned>(c.colors));
    Bytes picture;
    for (int i = 0; i < 10 * c.rowsGiven; ++i) picture.push_back(static_cast<uint8_t>((i * 7 + i / 10) % c.colors));
    std::vector<int> codes = LzwEncode(codeSize, picture);
    codes.pop_back();  // the end code
    Bytes file = GifBytes().header().colors(c.colors).image(10, 10).data(codeSize, LzwCodes(codeSize).codes(codes).bytes())
                     .bytes;
    ASSERT_EQ(Load(file, 0, "short.gif"), 1);
    const Bytes withoutTail = Pixels();
    Bytes expected = picture;
    expected.resize(100, 0);
    ASSERT_EQ(withoutTail, expected);

    std::string path = testsupport::WriteFile("tail.gif", file);
    fs::resize_file(path, file.size() + (1ull << 30));
    const long long before = BytesReadSoFar();
    SetCurrentFileName(path);
    ASSERT_EQ(RunLoader(LoadGif, 0), 1);
    const long long after = BytesReadSoFar();
    EXPECT_EQ(Pixels(), withoutTail);
    if (before < 0 || after < 0) GTEST_SKIP() << "the kernel does not count the bytes read (/proc/self/io)";
    EXPECT_LT(after - before, 1 << 20) << "bytes read for a picture of 100 pixels";
}

INSTANTIATE_TEST_SUITE_P(Tails, GifTail,
                         Values(TailCase{"RowsPastTheLast", 4, 10},
                                // Codes of 8 bits: the sub-block's first byte, 0x80, is the clear code.
                                TailCase{"ClearCodesWithoutPixels", 128, 2}),
                         [](const auto& info) { return info.param.name; });

// The picture the decode tool makes of a file in a process of its own, as
// its device bitmap's pixels, 0x00RRGGBB from the top row.
std::vector<uint32_t> FreshStartPixels(const std::string& path) {
    std::string ppmPath = testsupport::ScratchDir() + "/fresh.ppm";
    std::string command = std::string(VISTREL_DUMP) + " --ppm '" + ppmPath + "' '" + path + "' >/dev/null 2>&1";
    int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return testsupport::PackedRgb(ReadPpm(ppmPath));
}

std::vector<uint32_t> DeviceBitmapPixels() {
    int width = 0, height = 0;
    const uint32_t* p = Show.CurrentImage.deviceBitmap ? platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &width, &height)
                                                  : nullptr;
    return p ? std::vector<uint32_t>(p, p + static_cast<size_t>(width) * height) : std::vector<uint32_t>{};
}

struct DamagedCase {
    const char* name;
    Bytes file;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class GifAfterOthers : public GifFiles, public ::testing::WithParamInterface<DamagedCase> {};

// Pictures of 64 x 8 in 4 colours that leave different entries in the
// table and a different first byte in the sub-block buffer (the clear code,
// then the first pixel).
std::vector<Bytes> EarlierPictures() {
    std::vector<Bytes> out;
    for (int (*pixel)(int) : {+[](int i) { return 1 + i / 3 + i % 5; }, +[](int i) { return 3 + i % 7 + i / 64; }}) {
        Bytes values;
        for (int i = 0; i < 64 * 8; ++i) values.push_back(static_cast<uint8_t>(pixel(i) % 4));
        out.push_back(GifBytes().header().colors(4).image(64, 8).pixels(2, values).trailer().bytes);
    }
    return out;
}

// A damaged 1 x 12 picture: every pixel is a row, so the first codes show.
Bytes OneColumn(const Bytes& imageData) {
    return GifBytes().header().colors(4).image(1, 12).raw(imageData).trailer().bytes;
}

Bytes WithLeadingEmptySubBlock() {
    Bytes data{2, 0};
    Bytes blocks = SubBlocks(LzwCodes(2).codes({1, 2, 3, 1, 2, 3, 1, 2, 3, END}).bytes());
    data.insert(data.end(), blocks.begin(), blocks.end());
    return OneColumn(data);
}

// The second 7 names entry 7 while the next entry is 7 itself: the string of
// the previous code, 7, which this stream never wrote.
Bytes WithCodesBeyondTheNextEntry() {
    Bytes data{2};
    Bytes blocks = SubBlocks(LzwCodes(2).codes({CLEAR, 1, 7, 7, 2, 3, 1, END}).bytes());
    data.insert(data.end(), blocks.begin(), blocks.end());
    return OneColumn(data);
}

// The same file gives the same device bitmap as in a process of its own,
// whatever picture came before it.
TEST_P(GifAfterOthers, ShowsWhatAFreshStartShows) {
    const std::string damaged = testsupport::WriteFile("damaged.gif", GetParam().file);
    const std::vector<uint32_t> fresh = FreshStartPixels(damaged);
    ASSERT_EQ(fresh.size(), 12u) << "the decode tool shows the picture";
    for (const Bytes& before : EarlierPictures()) {
        ASSERT_EQ(Load(before, 0, "before.gif"), 1);
        SetCurrentFileName(damaged);
        ASSERT_EQ(RunLoader(LoadGif, 0), 1);
        EXPECT_EQ(DeviceBitmapPixels(), fresh);
    }
}

INSTANTIATE_TEST_SUITE_P(Damaged, GifAfterOthers,
                         Values(DamagedCase{"FirstSubBlockOfLengthZero", WithLeadingEmptySubBlock()},
                                DamagedCase{"CodesBeyondTheNextEntry", WithCodesBeyondTheNextEntry()}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace giftest
