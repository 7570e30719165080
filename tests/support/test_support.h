// SPDX-License-Identifier: MIT
// Shared helpers of the tests: a clean show for every test, files written
// into a scratch folder, and the live counts of the layer. A loader is
// called alone through RunLoader (shell/testing.h), on the show's record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "shell/show_state.h"
#include "shell/testing.h"

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// A scratch folder of its own for each test, removed afterwards.
std::string ScratchDir();
std::string WriteFile(const std::string& name, const Bytes& bytes);  // full path
Bytes ReadFileBytes(const std::string& path);
std::string CorpusPath(const std::string& relative);  // under tests/data/corpus
bool FileExists(const std::string& path);

// The bytes of a global block (empty for 0), and the picture on show's
// header as GetDibInfo gives it (all zero when no header block is held).
Bytes GlobalBlockBytes(HGLOBAL block);
BITMAPINFOHEADER CurrentDibInfo();
// A bitmap's pixels row by row from the top (empty when it has none).
std::vector<uint32_t> BitmapPixelsOf(HBITMAP bitmap);

// Little-endian builders for fixtures.
void Put16(Bytes& b, uint32_t v);
void Put32(Bytes& b, uint32_t v);
// The little-endian 32-bit field at byte at, read and written in place.
uint32_t Get32(const Bytes& b, size_t at);
void Set32(Bytes& b, size_t at, uint32_t v);

// Every test starts from an empty show on the headless display with the
// manual clock, and ends with the layer's live counts where they were.
class ShowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Puts name into Show.currentFileName as the slide list would, and into
    // Show.fileNameToOpen as the loader choice would, for a loader called alone.
    static void SetCurrentFileName(const std::string& name);

    platform::LiveCounts baseline;
    bool checkLeaks = true;  // a test that keeps objects on purpose clears it
};

}  // namespace testsupport
