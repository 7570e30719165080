// SPDX-License-Identifier: MIT
#include "support/test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/testing.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {
// Gives each test a fresh show and a scratch folder, and the helpers to fill files and read
// results back. ScratchDir makes the folder on first use and keeps its path in this string;
// ShowTest::TearDown removes the folder and empties the string, so a folder per test depends on
// that fixture. SetUp notes the live counts after its resets, and TearDown compares them after
// resetting again.
std::string currentScratch;
}

std::string ScratchDir() {
    if (currentScratch.empty()) {
        // There is no test info outside a running test; the folder is then called "misc".
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "misc";
        // Names of parameterised tests contain slashes, which would nest folders; TearDown expects
        // the test's folder directly under the process's own.
        for (char& c : name)
            if (c == '/') c = '_';
        // The process id keeps test programs running at the same time out of each other's folders.
        fs::path dir = fs::temp_directory_path() / ("vistrel-test-" + std::to_string(::getpid())) / name;
        fs::create_directories(dir);
        currentScratch = dir.string();
    }
    return currentScratch;
}

std::string WriteFile(const std::string& name, const Bytes& bytes) {
    std::string path = ScratchDir() + "/" + name;
    // name may lead into subfolders, which an output stream does not create.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream closes as the function returns, so the caller finds the bytes written out.
    return path;
}

Bytes ReadFileBytes(const std::string& path) {
    // A file that cannot be opened gives no bytes, just like an empty one; callers that care must
    // check the size.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string CorpusPath(const std::string& relative) {
    return std::string(VISTREL_CORPUS_DIR) + "/" + relative;
}

bool FileExists(const std::string& path) { return fs::exists(path); }

std::vector<uint32_t> BitmapPixelsOf(HBITMAP bitmap) {
    int w = 0;
    int h = 0;
    const uint32_t* p = platform::BitmapPixels(bitmap, &w, &h);
    // The copy stays valid after the bitmap is gone. The cast makes the product a size_t before it
    // can overflow an int.
    return p ? std::vector<uint32_t>(p, p + static_cast<size_t>(w) * h) : std::vector<uint32_t>{};
}

Bytes GlobalBlockBytes(HGLOBAL block) {
    Bytes out;
    auto* p = static_cast<const uint8_t*>(block ? GlobalLock(block) : nullptr);
    // Returns before GlobalUnlock, since nothing was locked.
    if (!p) return out;
    out.assign(p, p + GlobalSize(block));
    GlobalUnlock(block);
    return out;
}

BITMAPINFOHEADER CurrentDibInfo() {
    BITMAPINFOHEADER info{};
    GetDibInfo(Show.CurrentImage.headerBlock, &info);
    return info;
}

// Low byte first: 0x1234 is appended as 34 12, and bits above the sixteenth are dropped.
void Put16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(Bytes& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

uint32_t Get32(const Bytes& b, size_t at) {
    // The cast keeps a top byte of 0x80 or more from being shifted into an int's sign bit. at + 3
    // must lie inside b, as nothing checks it.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Overwrites four bytes that must already be there; b does not grow.
void Set32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void ShowTest::SetUp() {
    platform::ResetUser();
    platform::UseDisplay(platform::DisplayKind::Headless);
    platform::UseManualClock(true);
    ResetShowState();
    // Taken last, so that whatever the resets release or create is not held against the test.
    baseline = platform::GetLiveCounts();
}

void ShowTest::TearDown() {
    // Lets go of what the show still holds before the counts are compared; otherwise a picture
    // left on show would look like a leak.
    ResetShowState();
    platform::ResetUser();
    // Set to 0 whatever the test asked for, so that its setting does not carry over into the next
    // test.
    platform::FailNthAllocation(0);
    platform::FailNthGdiCreation(0);
    if (checkLeaks) {
        platform::LiveCounts now = platform::GetLiveCounts();
        EXPECT_EQ(now.globalBlocks, baseline.globalBlocks) << "global blocks leaked";
        EXPECT_EQ(now.localBlocks, baseline.localBlocks) << "local blocks leaked";
        EXPECT_EQ(now.gdiObjects, baseline.gdiObjects) << "GDI objects leaked";
        EXPECT_EQ(now.dcs, baseline.dcs) << "DCs leaked";
        EXPECT_EQ(now.files, baseline.files) << "files left open";
    }
    if (!currentScratch.empty()) {
        // With an error code the removals do not throw, so a folder that cannot be deleted does
        // not fail the test.
        std::error_code ec;
        fs::remove_all(currentScratch, ec);
        // The process's own folder goes with its last test (only an empty
        // folder is removed): thousands of them left in the temporary folder
        // make every case-blind name match there slow.
        fs::remove(fs::path(currentScratch).parent_path(), ec);
        currentScratch.clear();
    }
}

void ShowTest::SetCurrentFileName(const std::string& name) {
    std::memset(Show.currentFileName, 0, sizeof Show.currentFileName);
    // Copies at most one byte less than the field holds; the last byte stays 0 from the memset, so
    // a longer name is cut but still ended.
    std::strncpy(Show.currentFileName, name.c_str(), sizeof Show.currentFileName - 1);
    // Copies the whole of fileNameToOpen's size, so currentFileName must be at least as large.
    std::memcpy(Show.fileNameToOpen, Show.currentFileName, sizeof Show.fileNameToOpen);
}

}  // namespace testsupport
