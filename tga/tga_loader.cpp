// SPDX-License-Identifier: MIT
// The TGA loader: the 18-byte header, the empty 24-bit packed DIB every TGA
// picture becomes, the set-up of the decode (image ID skipped, colour map
// read into a table, decode mode worked out), then the decoder
// (tga_decode.cpp) and the load's last steps.
//
// Header, little-endian:
//   0  idLength        1   bytes of image ID behind the header
//   1  colorMapType    1   0: no colour map
//   2  imageType       1   1..11 (1, 2, 3, 9, 10, 11 decoded)
//   3  firstEntryIndex 2   table index of the first stored entry
//   5  colorMapLength  2   entries stored
//   7  entryBits       1   8, 15, 16, 24, 32
//   8  x, y origin     2+2 not used
//  12  width, height   2+2
//  16  pixelDepth      1   8, 15, 16, 24, 32
//  17  descriptor      1   bit 5 origin, bits 6-7 interleave
#include <algorithm>
#include <cstring>

#include "dib/dib.h"
#include "dib/load.h"
#include "platform/byte_order.h"
#include "platform/platform.h"
#include "tga/tga.h"
#include "tga/tga_internal.h"

namespace {

constexpr WORD TGA_DIB_BIT_COUNT = 24;
constexpr uint32_t TGA_TABLE_ENTRY_BYTES = 3;  // blue, green, red

// The colour table of the load under way: a movable block, locked for its
// whole life; 0 / null / 0 when the file has no colour map. One per load, on
// LoadTga's stack.
struct TgaColorTable {
    HGLOBAL block = 0;
    uint8_t* entries = nullptr;  // 3 bytes (blue, green, red) an entry
    uint32_t count = 0;          // 0..131071
};

struct TgaColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// What came of the set-up; the load's result is 1 for Ready alone.
enum class TgaSetUp {
    Ready,         // the reader stands at the pixel data
    NotDecoded,    // a type, depth or entry size this program does not decode
    NoColorTable,  // the colour map's table cannot be had
};

// Bytes of the header and the colour map: up to count bytes, fewer only at
// the end of the file. The pixel data are taken from the reader's buffer by
// the decoder itself.
size_t TgaReadBytes(FileReaderRecord& reader, uint8_t* destination, size_t count) {
    size_t n = 0;
    for (; n < count; ++n) {
        const int16_t c = ReadByte(reader);
        if (c < 0) break;
        destination[n] = static_cast<uint8_t>(c);
    }
    return n;
}

// Takes the fields from the 18 bytes as the file holds them.
TgaHeader ParseTgaHeader(const uint8_t bytes[TGA_HEADER_SIZE]) {
    TgaHeader h;
    h.idLength = bytes[0];
    h.colorMapType = bytes[1];
    h.imageType = bytes[2];
    h.firstEntryIndex = ReadLe16(bytes + 3);
    h.colorMapLength = ReadLe16(bytes + 5);
    h.entryBits = bytes[7];
    h.width = ReadLe16(bytes + 12);
    h.height = ReadLe16(bytes + 14);
    h.pixelDepth = bytes[16];
    h.descriptor = bytes[17];
    return h;
}

// Width rounded up to a multiple of 4 pixels: 17 bits, 0..65536.
int32_t TgaPaddedWidth(uint16_t width) { return (static_cast<int32_t>(width) + 3) & ~3; }

bool TgaDepthIsDecoded(uint8_t bits) { return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32; }

bool TgaTypeIsDecoded(uint8_t imageType) {
    switch (imageType) {
    case TGA_TYPE_MAPPED:
    case TGA_TYPE_TRUE_COLOR:
    case TGA_TYPE_GREY:
    case TGA_TYPE_RLE_MAPPED:
    case TGA_TYPE_RLE_TRUE_COLOR:
    case TGA_TYPE_RLE_GREY:
        return true;
    default:
        return false;
    }
}

// Bytes of one colour-map entry of this many bits; 0 when not decoded.
size_t TgaValueBytes(uint8_t bits) {
    switch (bits) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

// Colour of one stored entry of a decoded size.
TgaColor TgaColorOfValue(const uint8_t* value, uint8_t bits) {
    switch (bits) {
    case 8:
        return TgaColor{value[0], value[0], value[0]};
    case 15:
    case 16: {
        const uint32_t c = TgaColorOf16(ReadLe16(value));
        return TgaColor{static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
    }
    default:  // 24 and 32: blue, green, red, and an alpha byte that is dropped
        return TgaColor{value[2], value[1], value[0]};
    }
}

// Reads one colour-map entry; false, with nothing read, for an entry size
// not decoded. An entry cut short by the end of the file is black.
bool ReadTgaColorMapEntry(FileReaderRecord& reader, uint8_t entryBits, TgaColor* color) {
    size_t n = TgaValueBytes(entryBits);
    if (n == 0) return false;
    uint8_t value[4];
    *color = TgaReadBytes(reader, value, n) == n ? TgaColorOfValue(value, entryBits) : TgaColor{};
    return true;
}

void ReleaseTgaColorTable(TgaColorTable& table) {
    if (table.block) {
        GlobalUnlock(table.block);
        GlobalFree(table.block);
    }
    table = TgaColorTable{};
}

// Checks that the decoder takes the file's type and sizes, skips the image
// ID, fills the colour table when the file has a colour map and works out
// the mode.
TgaSetUp PrepareTgaDecode(FileReaderRecord& reader, const TgaHeader& header, TgaColorTable& colorTable,
                          TgaDecodeMode* mode) {
    // Sizes that have no colour are refused along with the types, before a
    // byte is read: such a file could neither show its pixels nor keep its
    // place in the file. A map without entries reads nothing, whatever its
    // entry size.
    if (!TgaTypeIsDecoded(header.imageType) || !TgaDepthIsDecoded(header.pixelDepth)) return TgaSetUp::NotDecoded;
    if (header.colorMapType != 0 && header.colorMapLength > 0 && !TgaDepthIsDecoded(header.entryBits))
        return TgaSetUp::NotDecoded;

    // The ID lies inside the first buffer the header came in: what the buffer
    // lacks of it, the file does not hold, so it is skipped there without
    // asking the file for more.
    static_assert(TGA_HEADER_SIZE + TGA_MAX_ID_LENGTH <= READ_BUFFER_SIZE);
    const uint16_t idHeld = std::min<uint16_t>(header.idLength, reader.readBufferLeft);
    reader.readPos = static_cast<uint16_t>(reader.readPos + idHeld);
    reader.readBufferLeft = static_cast<uint16_t>(reader.readBufferLeft - idHeld);
    if (header.colorMapType != 0) {
        // Entries below the first index and one spare entry at the end stay
        // black. At most 131071 entries: the size cannot overflow.
        const uint32_t entries = static_cast<uint32_t>(header.firstEntryIndex) + header.colorMapLength + 1;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, TGA_TABLE_ENTRY_BYTES * entries);
        auto* table = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
        if (!table) {
            if (block) GlobalFree(block);
            return TgaSetUp::NoColorTable;
        }
        colorTable = TgaColorTable{block, table, entries};
        for (uint32_t k = 0; k < header.colorMapLength; ++k) {
            TgaColor c;
            if (!ReadTgaColorMapEntry(reader, header.entryBits, &c)) continue;
            uint8_t* entry = table + TGA_TABLE_ENTRY_BYTES * (header.firstEntryIndex + k);
            entry[0] = c.blue;
            entry[1] = c.green;
            entry[2] = c.red;
        }
    }
    *mode = TgaDecodeMode{};
    mode->mapped = header.colorMapType != 0 &&
                   (header.imageType == TGA_TYPE_MAPPED || header.imageType == TGA_TYPE_RLE_MAPPED);
    mode->runLength = header.imageType == TGA_TYPE_RLE_MAPPED || header.imageType == TGA_TYPE_RLE_TRUE_COLOR ||
                      header.imageType == TGA_TYPE_RLE_GREY;
    switch (header.descriptor >> TGA_INTERLEAVE_SHIFT) {
    case TGA_INTERLEAVE_TWO_WAY: mode->interleave = TgaInterleave::TwoWay; break;
    case TGA_INTERLEAVE_FOUR_WAY: mode->interleave = TgaInterleave::FourWay; break;
    default: mode->interleave = TgaInterleave::None; break;  // 0, and 3 which names no interleave
    }
    mode->colorTable = colorTable.entries;
    mode->colorTableEntries = colorTable.count;
    return TgaSetUp::Ready;
}

BITMAPINFOHEADER DibHeader(int32_t paddedWidth, int32_t height, uint32_t imageBytes) {
    return MakeInfoHeader(paddedWidth, height, TGA_DIB_BIT_COUNT, imageBytes, 0);
}

}  // namespace

LoadResult LoadTga(LoadContext& load) {
    ReleaseCurrentImage(*load.image);
    FileReaderRecord reader;
    if (!OpenFileReader(load, &reader)) return LoadResult::NoPicture;
    auto fail = [&] {
        CloseFileReader(&reader);
        return LoadResult::NoPicture;
    };

    // A TGA 2.0 footer is never read: files with and without one load alike,
    // and so do files too short to hold one (a 1 x 1 picture has 21 bytes).
    uint8_t bytes[TGA_HEADER_SIZE];
    if (TgaReadBytes(reader, bytes, sizeof bytes) != sizeof bytes) {
        NoteLoadFailure(load, LoadFailure::CutShort);
        return fail();
    }
    const TgaHeader header = ParseTgaHeader(bytes);
    if (header.imageType == TGA_TYPE_NONE || header.imageType > TGA_TYPE_LAST) return fail();

    const int32_t paddedWidth = TgaPaddedWidth(header.width);
    const int32_t height = header.height;
    // The one place the picture's size is worked out. A size past what the
    // 32-bit header and a block can hold is a packed DIB that cannot be had.
    uint32_t rowBytes = 0, imageBytes = 0;
    const bool sizeFits = DibImageSize(paddedWidth, height, TGA_DIB_BIT_COUNT, &rowBytes, &imageBytes);
    uint8_t* bits = nullptr;
    if (StartPackedDib(load, DibHeader(paddedWidth, height, imageBytes), nullptr, 0, sizeFits, &bits) != DibStart::Ready)
        return fail();

    // A file whose pixels cannot be decoded is still a picture, black, of
    // the size its header gives.
    TgaDecodeMode mode;
    TgaColorTable colorTable;
    const TgaSetUp setUp = PrepareTgaDecode(reader, header, colorTable, &mode);
    if (setUp == TgaSetUp::Ready) DecodeTgaPixels(load, reader, bits, imageBytes, header, height, paddedWidth, mode);
    if (setUp == TgaSetUp::NoColorTable) NoteLoadFailure(load, LoadFailure::OutOfMemory);
    ReleaseTgaColorTable(colorTable);

    CloseFileReader(&reader);
    FinishPackedDib(load);
    return setUp == TgaSetUp::Ready ? LoadResult::Shown : LoadResult::NoPicture;
}
