// SPDX-License-Identifier: MIT
// Every small picture we can reach, cut short at every length and with bytes
// changed, loaded through the loader choice: each load gives a definite
// result, holds nothing but the picture's four objects while it is on show,
// and leaves nothing behind once released. CTest's timeout catches a load
// that never ends. The variants are in-memory files.
#include <cstring>
#include <filesystem>
#include <random>

#include "dib/dib.h"
#include "robustness/fixtures.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace robustness {
namespace {

constexpr size_t MAX_SWEPT_FILE = 64 * 1024;
constexpr size_t EVERY_CUT_UP_TO = 512;
constexpr int SAMPLED_CUTS = 64;
constexpr int FLIP_SETS = 96;
constexpr int HEADER_BYTES = 64;  // where most flips land: the fields that size the picture

struct SweepCase {
    std::string label;
    std::string extension;
    std::string path;  // empty for a built fixture
    int built = -1;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.label; }

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string TestName(const std::string& s) {
    std::string name;
    for (char c : s) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

bool IsPictureName(const fs::path& p) {
    std::string e = Lower(p.extension().string());
    return e == ".bmp" || e == ".dib" || e == ".gif" || e == ".pcx" || e == ".tga" || e == ".png" || e == ".jpg" ||
           e == ".jpeg";
}

// Built fixtures; the corpus; every folder of damaged files the tests keep;
// and the fuzz seeds that reach the most the files before them do not
// (sweep_seeds/, chosen by fuzz/choose_sweep_seeds.py). The sweep over every
// seed of the loaders is the fuzzers' work: a build configured with
// -DVISTREL_FULL_SWEEP=ON (make sweep) takes them all.
std::vector<SweepCase> SweepCases() {
    std::vector<SweepCase> cases;
    std::vector<Fixture> built = BuiltFixtures();
    for (size_t i = 0; i < built.size(); ++i) cases.push_back({built[i].label, built[i].extension, "", static_cast<int>(i)});

    const fs::path source = VISTREL_SOURCE_DIR;
    std::vector<fs::path> roots = {source / "tests/data/corpus", source / "tests/robustness/sweep_seeds"};
#if VISTREL_FULL_SWEEP
    for (const char* seeds :
         {"fuzz/seeds/bmp", "fuzz/seeds/gif", "fuzz/seeds/pcx", "fuzz/seeds/tga", "fuzz/seeds/png", "fuzz/seeds/jpeg"})
        roots.push_back(source / seeds);
#endif
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(source / "tests", ec))
        if (entry.is_directory() && fs::is_directory(entry.path() / "damaged")) roots.push_back(entry.path() / "damaged");

    std::vector<SweepCase> found;
    for (const fs::path& root : roots) {
        if (!fs::is_directory(root)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
            if (!entry.is_regular_file() || entry.file_size() > MAX_SWEPT_FILE) continue;
            // Seeds have no extension of their own: the folder names the format.
            std::string ext = Lower(entry.path().extension().string());
            if (!IsPictureName(entry.path())) {
                std::string folder = root.filename().string();
                if (root.parent_path().filename() != "seeds") continue;
                ext = "." + folder;
            }
            std::string relative = fs::relative(entry.path(), source).string();
            found.push_back({TestName(relative), ext, entry.path().string()});
        }
    }
    std::sort(found.begin(), found.end(), [](const SweepCase& a, const SweepCase& b) { return a.label < b.label; });
    cases.insert(cases.end(), found.begin(), found.end());
    return cases;
}

// FNV-1a, so each file gets its own fixed sequence of cuts and flips.
uint32_t SeedOf(const std::string& label) {
    uint32_t h = 2166136261u;
    for (char c : label) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

class CorruptionSweep : public testsupport::ShowTest, public ::testing::WithParamInterface<SweepCase> {
protected:
    void SetUp() override {
        ShowTest::SetUp();
        savedLimits = platform::GetMemoryLimits();
        // A changed size field may ask for hundreds of megabytes that a real
        // machine could give; the sweep is about the file, not the machine.
        platform::MemoryLimits limits;
        limits.maxBlock = 64ull << 20;
        limits.maxTotal = 256ull << 20;
        platform::SetMemoryLimits(limits);
        window = MakeLoadWindow();
        empty = platform::GetLiveCounts();
        // Thousands of variants a file: each is an in-memory file, which the
        // loaders open as they would a file on disk.
        path = "VARIANT" + Upper(GetParam().extension);
    }
    void TearDown() override {
        platform::RemoveMemoryFiles();
        platform::SetMemoryLimits(savedLimits);
        ShowTest::TearDown();
    }

    ::testing::AssertionResult LoadVariant(const uint8_t* data, size_t size) {
        if (!platform::PutMemoryFile(path, data, size)) return ::testing::AssertionFailure() << "no memory file";
        SetCurrentFileName(path);
        int16_t result = LoadChosenFile(window);
        if (result != 0 && result != 1) return ::testing::AssertionFailure() << "result " << result;
        if (!(platform::GetLiveCounts() == HeldByCurrentImage(empty)))
            return ::testing::AssertionFailure() << "the load holds more than the picture's own objects";
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);  // a paint blits what was made
        Show.CurrentImage.bitmapFailed = 0;  // one refused bitmap must not spare the rest of the sweep
        ReleaseCurrentImage(Show.CurrentImage);
        if (!(platform::GetLiveCounts() == empty)) return ::testing::AssertionFailure() << "left behind after release";
        return ::testing::AssertionSuccess();
    }

    platform::MemoryLimits savedLimits;
    HWND window = 0;
    platform::LiveCounts empty;
    std::string path;
};

TEST_P(CorruptionSweep, EveryCutAndChangedByteGivesADefiniteResult) {
    const SweepCase& c = GetParam();
    Bytes original = c.built >= 0 ? BuiltFixtures()[static_cast<size_t>(c.built)].bytes : testsupport::ReadFileBytes(c.path);
    ASSERT_FALSE(original.empty() && c.built >= 0);
    std::mt19937 random(SeedOf(c.label));

    ASSERT_TRUE(LoadVariant(original.data(), original.size())) << "whole file";
    size_t size = original.size();
    for (size_t cut = 0; cut < size && cut <= EVERY_CUT_UP_TO; ++cut)
        ASSERT_TRUE(LoadVariant(original.data(), cut)) << "cut at " << cut;
    if (size > EVERY_CUT_UP_TO + 1) {
        std::uniform_int_distribution<size_t> offset(EVERY_CUT_UP_TO + 1, size - 1);
        for (int i = 0; i < SAMPLED_CUTS; ++i) {
            size_t cut = offset(random);
            ASSERT_TRUE(LoadVariant(original.data(), cut)) << "cut at " << cut;
        }
    }
    if (size == 0) return;

    static const uint8_t INTERESTING[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    Bytes changed;
    for (int set = 0; set < FLIP_SETS; ++set) {
        changed = original;
        int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k) {
            size_t at = (random() % 2) ? random() % std::min<size_t>(size, HEADER_BYTES) : random() % size;
            switch (random() % 3) {
            case 0: changed[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
            case 1: changed[at] = INTERESTING[random() % sizeof INTERESTING]; break;
            default: changed[at] = static_cast<uint8_t>(random()); break;
            }
        }
        ASSERT_TRUE(LoadVariant(changed.data(), changed.size())) << "change set " << set;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, CorruptionSweep, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return info.param.label; });

}  // namespace
}  // namespace robustness
