// SPDX-License-Identifier: MIT
// PNG and JPEG files for the tests, written by libpng and libjpeg themselves
// (not by the loaders under test), in memory; and the shown picture of a
// loaded file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

// A PNG of width x height: colorType and bitDepth as IHDR has them (every
// pair PNG allows), Adam7 when interlaced. Sample c of pixel (x, y) is
// SampleOf(x, y, c, bitDepth); alpha samples run through 0..max. With tRNS,
// palette entries get alphas k * 37 mod 256, grey and RGB pictures name the
// value of pixel (1, 0) transparent. zlibLevel 0 stores the rows unpacked.
struct PngSpec {
    int colorType = 2;
    int bitDepth = 8;
    bool interlaced = false;
    bool trns = false;
    int zlibLevel = 6;
    double gamma = 0;  // a gAMA chunk when not 0
};
Bytes WritePng(const PngSpec& spec, int width, int height);
uint32_t SampleOf(int x, int y, int c, int bitDepth);

// A JPEG of width x height whose pixel (x, y) is JpegColourOf(x, y), as
// libjpeg writes it from RGB (or from the inks 255 - R, 255 - G, 255 - B and
// K 255 as C, M, Y, K for the ink spaces).
enum class JpegKind { Baseline, Progressive, Arithmetic, Restarts, Grey, GreyProgressive, Cmyk, Ycck };
struct JpegSpec {
    JpegKind kind = JpegKind::Baseline;
    int hSampling = 2, vSampling = 2;  // of the luma component: 1x1 is 4:4:4, 2x2 4:2:0
    int quality = 90;
    int orientation = 0;           // an EXIF APP1 with this orientation when 1..8
    bool bigEndianExif = false;
};
Bytes WriteJpeg(const JpegSpec& spec, int width, int height);
uint32_t JpegColourOf(int x, int y);  // 0x00RRGGBB

// The picture on show as its device bitmap has it: 0x00RRGGBB, top row
// first; empty when none.
struct ShownPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};
ShownPicture CurrentShownPicture();

// Pillow's picture of a file as the viewer is to show it: EXIF orientation
// applied, alpha put over black (each channel c x a / 255, rounded), 0x00RRGGBB
// top row first. Width 0 when Pillow is missing or fails.
ShownPicture PillowShown(const std::string& path);
// ImageMagick's (convert, 8 bits a channel, alpha removed over black,
// orientation applied); width 0 when it is missing or fails.
ShownPicture MagickShown(const std::string& path);

// The checks the PNG and JPEG tests run over their own files. load loads
// the bytes given as the loader choice would (the fixture checks that
// nothing stays held afterwards):
// - every cut of the file and the file with each byte flipped in turn, each
//   loaded twice: the same result and the same packed DIB both times;
// - the file with its first to sixth allocation refused: the load fails or
//   shows, and once released holds no memory.
using LoadBytes = int16_t (*)(void* fixture, const Bytes& file);
void ExpectEveryCutAndFlipDefined(const Bytes& file, void* fixture, LoadBytes load);
void ExpectRefusedAllocationsLeaveNothing(const Bytes& file, void* fixture, LoadBytes load);

// Each pixel within tolerance a channel; names the first five that are not.
void ExpectSamePicture(const ShownPicture& got, const ShownPicture& want, int tolerance);

}  // namespace testsupport
