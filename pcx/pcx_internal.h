// SPDX-License-Identifier: MIT
// What the PCX loader (pcx_loader.cpp: the file, the header, the set-up) and
// its decoder (pcx_decode.cpp: the run-length data into the pixel area)
// share: the header's fields, the picture geometry, the read state of the
// file and the pixel area, in one record a load (PcxLoad).
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

constexpr uint8_t PCX_MANUFACTURER = 10;
constexpr uint8_t PCX_VERSION_WITH_TRAILER = 5;
constexpr uint8_t PCX_TRAILER_MARKER = 12;
constexpr int PCX_HEADER_SIZE = 128;
constexpr int PCX_TRAILER_SIZE = 769;  // marker and 256 colours of red, green, blue
constexpr int PCX_HEADER_COLORS = 16;
constexpr int PCX_TRAILER_COLORS = 256;
// Widths and heights are 16-bit signed in the file's arithmetic; a window
// beyond that is refused rather than wrapped.
constexpr int32_t PCX_MAX_DIMENSION = 32767;
// A run's count byte has its two top bits set; the low six bits are the count.
constexpr uint8_t PCX_RUN_FLAGS = 0xC0;
constexpr uint8_t PCX_RUN_COUNT_MASK = 0x3F;

// The fields of the 128-byte header that the loader uses.
struct PcxHeaderFields {
    uint8_t manufacturer;                       // must be PCX_MANUFACTURER
    uint8_t version;                            // 0..255; 5 may carry the palette trailer
    uint8_t encoding;                           // 0: lines stored as they are; any other: run-length
    uint8_t bitsPerPixel;                       // bits of one pixel in each plane, 0..255
    int16_t xMin, yMin, xMax, yMax;             // the picture window, inclusive
    uint8_t headerColors[3 * PCX_HEADER_COLORS]; // red, green, blue per colour
    uint8_t planes;                             // colour planes, 0..255
    int16_t bytesPerLine;                       // bytes of one plane line; as stored, may be <= 0
};

// The pictures this loader decodes.
enum class PcxKind {
    Packed,  // one plane of 8 bits: an 8-bit DIB
    Planar,  // 3 or 4 planes of 1 bit: a 4-bit DIB
    Mono,    // one plane of 1 bit: a 1-bit DIB
    Nibbles, // one plane of 2 or 4 bits: a 4-bit DIB, each pixel a nibble
    Rgb,     // 3 planes of 8 bits: a 24-bit DIB, blue-green-red
};

// Worked out once from the header; the decoder trusts it.
struct PcxGeometry {
    PcxKind kind;
    int32_t width;       // pixels: 1..PCX_MAX_DIMENSION
    int32_t height;      // rows, and data lines: 1..PCX_MAX_DIMENSION
    int32_t dibWidth;    // pixels: width, rounded up to a multiple of 4 for one plane
    uint16_t dibBits;    // bits of a DIB pixel: 1, 4, 8 or 24
    uint16_t dataBits;   // bits of a pixel in one plane line: 1, 2, 4 or 8
    int32_t lineBytes;   // bytes of one data line, all planes; <= 0 decodes nothing
    int32_t planeBytes;  // bytes of one plane within a data line: 1..32767
    int32_t keepBytes;   // bytes of a plane line that carry the window's pixels: 1..planeBytes
    uint32_t rowBytes;   // bytes of one DIB row, a multiple of 4
    uint32_t imageBytes; // rowBytes x height, at most INT32_MAX
};

// The pixel area of the locked packed DIB, rows bottom-up.
struct PcxPixelArea {
    uint8_t* pixels = nullptr;
    uint32_t rowBytes = 0;  // bytes of one row
    int32_t height = 0;     // rows
};

// Everything one load reads and writes, on LoadPcx's stack.
struct PcxLoad {
    PcxHeaderFields header{};
    PcxGeometry geometry{};
    FileReaderRecord PcxInput;  // the open file, positioned at the data, and its read buffer
    PcxPixelArea pixels;
};

// False for a header this loader refuses (one too large to hold noted in
// load as memory that cannot be had); fills geometry otherwise.
bool PcxWorkOutGeometry(LoadContext& load, const PcxHeaderFields& header, PcxGeometry* geometry);
// The data from the load's reader into its pixel area, run-length or as
// stored by the header's encoding, as its geometry lays them out; stops at
// the end of the picture or of the data.
void DecodePcxData(PcxLoad& load);
