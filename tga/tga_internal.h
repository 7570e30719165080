// SPDX-License-Identifier: MIT
// What the TGA loader (tga_loader.cpp: the header, the packed DIB, the image
// ID and the colour map) hands its decoder (tga_decode.cpp: the pixel data
// into the packed DIB).
//
// The file, in order:
//   header        18 bytes (TgaHeader below)
//   image ID      idLength bytes, skipped
//   colour map    colorMapLength entries of 1, 2, 2, 3 or 4 bytes, when colorMapType != 0
//   pixel data    raw pixels, or run-length packets for types 9, 10 and 11
//   ...           anything behind the pixels (a TGA 2.0 footer) is not read
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win16.h"

struct FileReaderRecord;
struct LoadContext;

constexpr size_t TGA_HEADER_SIZE = 18;
constexpr size_t TGA_MAX_ID_LENGTH = 255;  // idLength is one byte

enum TgaImageType : uint8_t {
    TGA_TYPE_NONE = 0,
    TGA_TYPE_MAPPED = 1,
    TGA_TYPE_TRUE_COLOR = 2,
    TGA_TYPE_GREY = 3,
    TGA_TYPE_RLE_MAPPED = 9,
    TGA_TYPE_RLE_TRUE_COLOR = 10,
    TGA_TYPE_RLE_GREY = 11,
    TGA_TYPE_LAST = 11,  // 4..8 pass the header check and are refused before the decode
};

constexpr uint8_t TGA_RIGHT_TO_LEFT = 0x10;  // descriptor bit 4: a line's first pixel is its rightmost
constexpr uint8_t TGA_ORIGIN_TOP = 0x20;     // descriptor bit 5: first line is the top one
constexpr int TGA_INTERLEAVE_SHIFT = 6;      // descriptor bits 6-7: 0 none, 1 two-way, 2 four-way
constexpr uint8_t TGA_INTERLEAVE_TWO_WAY = 1;
constexpr uint8_t TGA_INTERLEAVE_FOUR_WAY = 2;
constexpr uint8_t TGA_PACKET_IS_RUN = 0x80;  // packet header bit 7
constexpr uint8_t TGA_PACKET_COUNT = 0x7F;   // packet header bits 0-6: pixels - 1

struct TgaHeader {
    uint8_t idLength = 0;         // 0..255 bytes of image ID behind the header
    uint8_t colorMapType = 0;     // 0: no colour map; anything else: one follows the ID
    uint8_t imageType = 0;        // 1..11 pass the header check
    uint16_t firstEntryIndex = 0; // 0..65535: table index of the first stored entry
    uint16_t colorMapLength = 0;  // 0..65535 entries stored in the file
    uint8_t entryBits = 0;        // 8, 15, 16, 24 or 32 bits per colour-map entry
    uint16_t width = 0;           // 0..65535 pixels per file row
    uint16_t height = 0;          // 0..65535 rows
    uint8_t pixelDepth = 0;       // 8, 15, 16, 24 or 32 bits per pixel
    uint8_t descriptor = 0;       // bit 4 pixel order, bit 5 origin, bits 6-7 interleave
};

// A 15- or 16-bit value's colour as the DIB takes it (blue in bits 0-7,
// green 8-15, red 16-23): five bits a channel widened by a plain shift, so
// full intensity is 248. Bit 15 (attribute) is ignored. The colour map's
// entries and the pixels both take it.
inline uint32_t TgaColorOf16(uint32_t v) {
    return ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19);
}

enum class TgaInterleave : uint8_t { None, TwoWay, FourWay };

// How the pixel data are to be read, worked out by the loader; the decoder
// trusts it.
struct TgaDecodeMode {
    bool mapped = false;     // pixel values index colorTable
    bool runLength = false;  // pixel data are packets
    TgaInterleave interleave = TgaInterleave::None;
    // 3 bytes (blue, green, red) per entry; null when the file has no colour map.
    const uint8_t* colorTable = nullptr;
    uint32_t colorTableEntries = 0;  // 0..131071 = first entry index + length + 1
};

// The pixel data at the reader's position into the rows of the 24-bit pixel
// area (bitsSize bytes, rows of 3 x paddedWidth bytes, bottom row first), as
// header and mode say; stops early at the end of the file or when the user
// asks for it (one pending message of load's host is handled after every
// row). The type and depths have been checked: they are ones the decoder
// decodes.
void DecodeTgaPixels(LoadContext& load, FileReaderRecord& reader, uint8_t* bits, uint32_t bitsSize, const TgaHeader& header, int32_t height,
                     int32_t paddedWidth, const TgaDecodeMode& mode);
