// SPDX-License-Identifier: MIT
// Damaged files, each named after its cause (tests/tga/damaged, written by
// make_damaged.py there, and what fuzzing found), the corpus's odd files,
// and good files cut short at every length. Each gets a definite result and
// gives back everything it took.
#include <cctype>
#include <string>

#include "tga/tga_builder.h"

namespace {

using tgatest::TgaTest;
using testsupport::Bytes;

struct DamagedCase {
    const char* path;  // under tests/tga, or the corpus when it starts with "corpus/"
    int16_t result;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.path; }

std::string PathOf(const std::string& path) {
    if (path.rfind("corpus/", 0) == 0) return testsupport::CorpusPath(path.substr(7));
    return std::string(VISTREL_SOURCE_DIR) + "/tests/tga/" + path;
}

class TgaDamaged : public TgaTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(TgaDamaged, GivesADefiniteResult) {
    const std::string path = PathOf(GetParam().path);
    ASSERT_TRUE(testsupport::FileExists(path)) << path;
    SetCurrentFileName(path);
    EXPECT_EQ(LoadChosenFile(0), GetParam().result);
    EXPECT_EQ(Show.CurrentImage.imagePresent, GetParam().result);
}

std::string CaseName(const ::testing::TestParamInfo<DamagedCase>& info) {
    std::string n = info.param.path;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(
    Files, TgaDamaged,
    // A header alone is a picture cut before its pixels, whatever its
    // length: it loads black like any other cut file.
    ::testing::Values(DamagedCase{"damaged/header-only.tga", 1}, DamagedCase{"damaged/type-7.tga", 0},
                      DamagedCase{"damaged/type-200.tga", 0}, DamagedCase{"damaged/pixel-depth-12.tga", 0},
                      DamagedCase{"damaged/entry-size-20.tga", 0}, DamagedCase{"damaged/too-large-for-32-bits.tga", 0},
                      DamagedCase{"damaged/index-past-table.tga", 1}, DamagedCase{"damaged/cut-in-image-id.tga", 1},
                      DamagedCase{"damaged/cut-in-colour-map.tga", 1}, DamagedCase{"damaged/cut-in-pixels.tga", 1},
                      DamagedCase{"damaged/packet-past-last-pixel.tga", 1},
                      DamagedCase{"damaged/zero-width-four-way.tga", 1},
                      // Found by fuzzing: 17 million pixels in 61 bytes, once
                      // read pixel by pixel long after the file had ended.
                      DamagedCase{"damaged/huge-picture-cut-short.tga", 1},
                      DamagedCase{"corpus/p_8.tga", 1}, DamagedCase{"corpus/cross_scan_line_truncated.tga", 1},
                      DamagedCase{"corpus/la.tga", 1}, DamagedCase{"corpus/p_16.tga", 1},
                      DamagedCase{"corpus/rgba16.tga", 1}, DamagedCase{"corpus/rgb32rle_bottom_right.tga", 1},
                      DamagedCase{"corpus/rgb32rle_top_right.tga", 1}),
    CaseName);

class TgaCutShort : public TgaTest, public ::testing::WithParamInterface<const char*> {};

// Whatever its length, a cut file that holds its 18-byte header loads (what
// is missing is black); a shorter one is refused.
TEST_P(TgaCutShort, LoadsAtEveryLengthFromTheWholeHeader) {
    const Bytes whole = testsupport::ReadFileBytes(PathOf(std::string("data/") + GetParam()));
    ASSERT_GT(whole.size(), 26u);
    for (size_t length = 0; length <= whole.size(); ++length) {
        const int16_t result = Load(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
        ASSERT_EQ(result, length >= 18 ? 1 : 0) << "cut at " << length;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TgaCutShort,
                         ::testing::Values("pil-mapped-bl-rle.tga", "pil-rgba-tl-rle.tga", "im-grey-tl-rle.tga"),
                         [](const auto& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

}  // namespace
