// Whole files: pictures written by other encoders, the public corpus,
// damaged files, and a good file cut at every length.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "gif/gif_fixture.h"

namespace giftest {
namespace {

namespace fs = std::filesystem;
using ::testing::Values;

const std::string GIF_TEST_DIR = std::string(VISTREL_SOURCE_DIR) + "/tests/gif";

// A binary PPM (P6, maxval 255): the pixels an encoder was given.
struct Ppm {
    int width = 0, height = 0;
    Bytes rgb;
};

Ppm ReadPpm(const std::string& path) {
    Ppm ppm;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> ppm.width >> ppm.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255) return Ppm{};
    ppm.rgb.resize(static_cast<size_t>(ppm.width) * ppm.height * 3);
    in.read(reinterpret_cast<char*>(ppm.rgb.data()), static_cast<std::streamsize>(ppm.rgb.size()));
    return ppm;
}

class GifFiles : public GifLoadTest {
protected:
    int16_t LoadPath(const std::string& path) {
        SetCurrentFileName(path);
        return LoadGif(0);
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
    if (result == 0 || !CurrentImage.headerBlock) {
        EXPECT_EQ(CurrentImage.imagePresent, 0);
        EXPECT_EQ(CurrentImage.packedDib, 0);
    } else {
        EXPECT_EQ(CurrentImage.imagePresent, 1);
        EXPECT_NE(CurrentImage.packedDib, 0);
    }
}

TEST_F(GifFiles, EveryCorpusGifGivesADefiniteResult) {
    std::vector<std::string> names = GifsIn(VISTREL_CORPUS_DIR);
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        ExpectDefiniteResult(LoadPath(testsupport::CorpusPath(name)));
        ReleaseCurrentImage();
        CurrentImage.bitmapFailed = 0;
    }
}

// Each damaged file with the result it must give. A new file in the folder
// needs its line here.
const std::map<std::string, int16_t> DAMAGED_RESULTS = {
    {"code-beyond-next-entry.gif", 1},
    {"code-size-one.gif", 1},
    {"code-size-twelve.gif", 1},
    {"codes-without-an-end.gif", 1},
    {"descriptor-cut-short.gif", 0},
    {"empty-sub-block-inside-the-codes.gif", 1},
    {"extension-cut-inside-a-sub-block.gif", 0},
    {"height-32768.gif", 0},
    {"no-global-colour-table.gif", 0},
    {"prefix-loop.gif", 1},
    {"stray-zero-between-blocks.gif", 0},
    {"width-beyond-the-row-buffer.gif", 0},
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
        ReleaseCurrentImage();
        CurrentImage.bitmapFailed = 0;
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

}  // namespace
}  // namespace giftest
