// SPDX-License-Identifier: MIT
// Small good pictures of every format, built byte by byte, and the harness
// the robustness tests share: a viewer window that loads on request and a
// check that a released load leaves nothing behind.
#pragma once

#include <string>
#include <vector>

#include "support/test_support.h"

namespace robustness {

using testsupport::Bytes;

// Pixel (x, y) of every builder below is colour (x + 3y) mod colours, so
// rows differ and runs are short.
Bytes BmpFile(int width, int height, int bitCount);  // 1, 4, 8 or 24 bits, "BM" file header
Bytes BmpRle8File(int width, int height);            // RLE8, one run per row
// OS/2 header, 1 bit; the reader takes 40 header bytes whatever the header,
// so the file must be at least 54 bytes long.
Bytes BmpCoreFile(int width, int height);
Bytes GifFile(int width, int height, int colors);    // 2..256 colours, GIF89a, one image
Bytes PcxFile(int width, int height);                // version 5, one plane of 8 bits, palette trailer
Bytes PcxPlanarFile(int width, int height);          // 4 planes of 1 bit
Bytes TgaFile(int width, int height, int imageType); // 2 or 10 (24 bits), 1 or 9 (8-bit map), 3 (grey)

// One picture as the sweep and the long show see it.
struct Fixture {
    std::string label;      // the test's name
    std::string extension;  // picks the loader: ".bmp", ".gif", ".pcx", ".tga", ".dib"
    Bytes bytes;
};
std::vector<Fixture> BuiltFixtures();

// A window of the viewer's procedure that does not select a slide when it is
// created, so that each load is the test's own.
HWND MakeLoadWindow();

// The objects the picture on show holds, on top of the counts with nothing
// loaded.
platform::LiveCounts HeldByCurrentImage(const platform::LiveCounts& empty);

// Makes a folder the working folder for its lifetime.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::string& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::string previous;
};

// Peak resident memory of the process so far, in bytes.
uint64_t PeakResidentBytes();

}  // namespace robustness
