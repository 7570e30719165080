// SPDX-License-Identifier: MIT
// Other programs as references in the tests: running a tool, finding an
// interpreter with Pillow, and the pictures Pillow, netpbm or a PPM file
// hold, as red, green and blue bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

// Runs a shell command with its output thrown away; true when it exits 0.
bool Runs(const std::string& command);

// An interpreter that has Pillow, or an empty string.
std::string PillowPython();

// A picture another program wrote or decoded: red, green, blue a pixel, top
// row first. Width and height 0 when there is none.
struct RgbPicture {
    int width = 0;
    int height = 0;
    Bytes rgb;
};

// Pixel i as 0x00RRGGBB.
uint32_t RgbAt(const RgbPicture& picture, size_t i);
// Every pixel as 0x00RRGGBB.
std::vector<uint32_t> PackedRgb(const RgbPicture& picture);

// A binary PPM (P6, maxval 255) from its bytes or from a file; none when it
// is not one or is cut short.
RgbPicture ParsePpm(const Bytes& bytes);
RgbPicture ReadPpm(const std::string& path);

// Pillow's decode of the file (its first frame) converted to RGB; false
// when the interpreter fails or gives less than a whole picture.
bool PillowRgb(const std::string& python, const std::string& path, RgbPicture* picture);

// netpbm's decode of a BMP (bmptopnm, widened by ppmtoppm); none when the
// tools are missing or fail.
RgbPicture NetpbmBmp(const std::string& path);

// The same BMP laid out as netpbm reads it right: netpbm takes the masks of a
// 108- or 124-byte header but reads those behind a 40-byte header as 5-5-5,
// and mixes an alpha mask into the colours. Gives the picture with its masks
// in a 108-byte header and no alpha mask; any other file as it is.
Bytes MasksInsideTheHeader(Bytes file);

// The independent decoders a fixture is held against: each decodes the
// file's first image to RGB.
enum class Reference { Pillow, ImageMagick, GraphicsMagick, Netpbm, Ffmpeg };
constexpr Reference ALL_REFERENCES[] = {Reference::Pillow, Reference::ImageMagick, Reference::GraphicsMagick,
                                        Reference::Netpbm, Reference::Ffmpeg};
const char* ReferenceName(Reference reference);
// The decode by that program (netpbm's tool chosen by the file's
// extension); none when it is missing, refuses the file or fails.
RgbPicture ReferenceDecode(Reference reference, const std::string& path);

// The picture on show's device bitmap against every reference that is
// installed and decodes the file: each channel masked before comparing
// (0xFC where the viewer keeps 6 bits), the bitmap's columns beyond the
// reference's width (the 4-pixel alignment) left out. Only the references
// named are asked, where some are known to read such files otherwise. Gives
// how many were compared; the caller skips when none was.
int ExpectPixelsAsReferences(const std::string& path, uint8_t mask = 0xFF,
                             const std::vector<Reference>& references = {std::begin(ALL_REFERENCES),
                                                                         std::end(ALL_REFERENCES)});

// Pixels (0x00RRGGBB, rows of width from the top) against another decoder's,
// each channel within tolerance; names the first five that are not.
void ExpectPixelsNear(const uint32_t* pixels, const std::vector<uint32_t>& expected, int width, int tolerance);

}  // namespace testsupport
