// What the two halves of the TGA loader share: the header, the decode mode,
// the colour table and the packet state. All of it is static and belongs to
// one load at a time.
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
#include <cstdio>

#include "platform/win16.h"

constexpr size_t TGA_HEADER_SIZE = 18;
constexpr size_t TGA_FOOTER_SIZE = 26;
constexpr size_t TGA_MAX_ID_LENGTH = 255;

enum TgaImageType : uint8_t {
    TGA_TYPE_NONE = 0,
    TGA_TYPE_MAPPED = 1,
    TGA_TYPE_TRUE_COLOR = 2,
    TGA_TYPE_GREY = 3,
    TGA_TYPE_RLE_MAPPED = 9,
    TGA_TYPE_RLE_TRUE_COLOR = 10,
    TGA_TYPE_RLE_GREY = 11,
    TGA_TYPE_LAST = 11,  // 4..8 pass the header check and are refused by the decoder
};

constexpr uint8_t TGA_ORIGIN_TOP = 0x20;     // descriptor bit 5: first line is the top one
constexpr int TGA_INTERLEAVE_SHIFT = 6;      // descriptor bits 6-7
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
    uint8_t descriptor = 0;       // bit 5 origin, bits 6-7 interleave
};

enum class TgaInterleave : uint8_t { None, TwoWay, FourWay };

struct TgaDecodeMode {
    bool mapped = false;     // pixel values index tgaColorTable
    bool runLength = false;  // pixel data are packets
    TgaInterleave interleave = TgaInterleave::None;
};

struct TgaColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// ---- The colour table (tga_loader.cpp) ----------------------------------------

// Movable block of 3 bytes (blue, green, red) per entry, locked for its whole
// life; 0 / null / 0 when the file has no colour map or no load is running.
extern HGLOBAL tgaColorTableBlock;
extern uint8_t* tgaColorTable;
extern uint32_t tgaColorTableEntries;  // 0..131071 = first entry index + length + 1

// ---- The packet state (tga_decode.cpp) ------------------------------------------

// Kept in the row loop's locals while a row is decoded and stored back after it.
extern uint16_t tgaPacketRemaining;  // 0..127 pixels of the open packet after the current one
extern int16_t tgaPacketIsRun;       // 0 or 1: the open packet is a run packet
// The colour of the open run's value as the DIB takes it: blue in bits 0-7,
// green 8-15, red 16-23, bits 24-31 zero; 0 (black) when the file ended inside it.
extern uint32_t tgaLastPixel;

// ---- Operations ---------------------------------------------------------------

// Bytes of the header, the size test, the ID and the colour map: up to count
// bytes, fewer only at the end of the file. The pixel data are taken in
// blocks by the decoder's own reader (tga_decode.cpp).
inline size_t TgaReadBytes(std::FILE* stream, uint8_t* destination, size_t count) {
    if (count > 4) return std::fread(destination, 1, count, stream);
    size_t n = 0;
    for (; n < count; ++n) {
        int c = getc_unlocked(stream);
        if (c == EOF) break;
        destination[n] = static_cast<uint8_t>(c);
    }
    return n;
}

// Takes the fields from the 18 bytes as the file holds them.
TgaHeader ParseTgaHeader(const uint8_t bytes[TGA_HEADER_SIZE]);
// Width rounded up to a multiple of 4 pixels: 17 bits, 0..65536.
int32_t TgaPaddedWidth(uint16_t width);
// The sizes and cases the decoder accepts.
bool TgaDepthIsDecoded(uint8_t bits);
bool TgaTypeIsDecoded(uint8_t imageType);
// Bytes of one pixel or colour-map entry of this many bits; 0 when not decoded.
inline size_t TgaValueBytes(uint8_t bits) {
    switch (bits) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

// Colour of one stored value (pixel or entry) of a decoded size.
inline TgaColor TgaColorOfValue(const uint8_t* value, uint8_t bits) {
    switch (bits) {
    case 8:
        return TgaColor{value[0], value[0], value[0]};
    case 15:
    case 16: {
        // Five bits a channel widened by a plain shift: full intensity is
        // 248. Bit 15 (attribute) is ignored.
        const unsigned v = value[0] | (value[1] << 8);
        return TgaColor{static_cast<uint8_t>(((v >> 10) & 31) << 3), static_cast<uint8_t>(((v >> 5) & 31) << 3),
                        static_cast<uint8_t>((v & 31) << 3)};
    }
    default:  // 24 and 32: blue, green, red, and an alpha byte that is dropped
        return TgaColor{value[2], value[1], value[0]};
    }
}

// Reads one colour-map entry; 0 when read (an entry cut short by the end of
// the file is black), 1 for an entry size not decoded (nothing read).
int16_t ReadTgaColorMapEntry(std::FILE* stream, uint8_t entryBits, TgaColor* color);
// Skips the image ID, fills tgaColorTable when the file has a colour map and
// works out the mode; 0 when ready, -1 when the table cannot be had.
int16_t PrepareTgaDecode(std::FILE* stream, const TgaHeader& header, TgaDecodeMode* mode);
void ReleaseTgaColorTable();

// Line (counted from the origin edge) that file row y holds.
int32_t TgaLineOfRow(int32_t y, int32_t height, TgaInterleave interleave);
// Fills the rows of the 24-bit pixel area (bitsSize bytes, rows of
// 3 x paddedWidth bytes, bottom row first). 0 when decoded or stopped early,
// 1 for a type, depth or entry size not decoded, -1 without a colour table.
int16_t DecodeTgaImage(std::FILE* stream, uint8_t* bits, uint32_t bitsSize, const TgaHeader& header,
                       int32_t height, int32_t paddedWidth);
