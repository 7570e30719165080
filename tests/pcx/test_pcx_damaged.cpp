// SPDX-License-Identifier: MIT
// Damaged files, each named after its cause (tests/pcx/damaged, written by
// make_damaged.py, and the fuzzer's findings), and the fuzzer's seeds: each
// gives its definite result and gives back all it took.
#include <filesystem>

#include "pcx/pcx_test.h"

namespace {

using testsupport::PcxTest;

// Runs stored files through the loader in two ways. A table pins the exact result for each named
// file, while a walk over both folders accepts either result but checks that the live counts
// return to where they stood. Both hand a path to LoadPath and then inspect the show it leaves.
const std::string DAMAGED_DIR = std::string(PCX_TEST_DIR) + "/damaged";
const std::string SEED_DIR = std::string(VISTREL_SOURCE_DIR) + "/fuzz/seeds/pcx";

struct DamagedCase {
    const char* file;
    // 1 for a picture loaded, 0 for a refusal; imagePresent must hold the same number.
    int16_t result;
};

// Also the fixture of the plain TEST_F below, which has no parameter and so must not call
// GetParam().
class PcxDamaged : public PcxTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(PcxDamaged, GivesItsDefiniteResult) {
    std::string path = DAMAGED_DIR + "/" + GetParam().file;
    // Stops here if the file is missing, which could otherwise pass for a refusal in the rows that
    // expect 0.
    ASSERT_TRUE(testsupport::FileExists(path)) << path;
    EXPECT_EQ(LoadPath(path), GetParam().result);
    EXPECT_EQ(Show.CurrentImage.imagePresent, GetParam().result);
    if (GetParam().result == 0) {
        EXPECT_TRUE(Empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PcxDamaged,
    ::testing::Values(DamagedCase{"run-past-end-of-picture.pcx", 1},
                      DamagedCase{"count-byte-at-end-of-file.pcx", 1},
                      DamagedCase{"data-end-mid-line.pcx", 1},
                      DamagedCase{"header-cut-short.pcx", 0},
                      DamagedCase{"no-data.pcx", 1},
                      DamagedCase{"planar-bytes-per-line-zero.pcx", 1},
                      DamagedCase{"planar-bytes-per-line-negative.pcx", 1},
                      DamagedCase{"planar-bytes-per-line-huge.pcx", 1},
                      DamagedCase{"packed-bytes-per-line-short.pcx", 1},
                      DamagedCase{"window-inverted.pcx", 0},
                      DamagedCase{"window-wider-than-16-bits.pcx", 0},
                      DamagedCase{"window-huge.pcx", 0},
                      DamagedCase{"planes-zero.pcx", 0},
                      DamagedCase{"three-bits-per-pixel.pcx", 0},
                      DamagedCase{"two-bits-bytes-per-line-short.pcx", 1},
                      DamagedCase{"four-bits-bytes-per-line-negative.pcx", 1},
                      DamagedCase{"two-planes.pcx", 0},
                      DamagedCase{"four-planes-of-eight-bits.pcx", 0},
                      DamagedCase{"trailer-marker-wrong.pcx", 1},
                      DamagedCase{"manufacturer-not-10.pcx", 0}),
    [](const auto& info) {
        // gtest allows only letters, digits and underscores in these names, and they must be
        // unique: "two-planes.pcx" becomes "two_planes".
        std::string name = info.param.file;
        name = name.substr(0, name.find('.'));
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// Everything in the two folders, the fuzzer's findings included, loads or is
// refused with nothing left behind.
TEST_F(PcxDamaged, EveryKeptFileLoadsOrIsRefusedCleanly) {
    for (const std::string& dir : {DAMAGED_DIR, SEED_DIR}) {
        // Subfolders are not entered; a missing folder throws, which fails the test.
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() == ".py") continue;
            SCOPED_TRACE(entry.path().string());
            // Counted anew for each file, so that a leak is reported against the file that caused
            // it.
            platform::LiveCounts before = platform::GetLiveCounts();
            int16_t result = LoadPath(entry.path().string());
            EXPECT_TRUE(result == 0 || result == 1);
            // A loaded picture still holds its blocks, so it is released before the counts are
            // compared.
            ReleaseCurrentImage(Show.CurrentImage);
            EXPECT_EQ(platform::GetLiveCounts(), before);
        }
    }
}

}  // namespace
