// The TGA loader's entry: the size test, the 18-byte header, the empty 24-bit
// packed DIB every TGA picture becomes, and the set-up of a decode (image ID
// skipped, colour map read into tgaColorTable, decode mode worked out).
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
#include <cstring>

#include "dib/dib.h"
#include "dib/load.h"
#include "platform/platform.h"
#include "tga/tga.h"
#include "tga/tga_internal.h"

HGLOBAL tgaColorTableBlock = 0;
uint8_t* tgaColorTable = nullptr;
uint32_t tgaColorTableEntries = 0;

namespace {

constexpr WORD TGA_DIB_BIT_COUNT = 24;
constexpr uint32_t TGA_TABLE_ENTRY_BYTES = 3;  // blue, green, red

uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Everything between opening and closing the stream; 1 for a picture, 0 when
// the load fails.
int16_t LoadTgaFromStream(std::FILE* stream) {
    // A TGA 2.0 footer is never read: files with and without one load alike,
    // and so do files too short to hold one (a 1 x 1 picture has 21 bytes).
    uint8_t bytes[TGA_HEADER_SIZE];
    if (std::fseek(stream, 0, SEEK_SET) != 0) return 0;
    if (TgaReadBytes(stream, bytes, sizeof bytes) != sizeof bytes) return 0;
    TgaHeader header = ParseTgaHeader(bytes);
    if (header.imageType == TGA_TYPE_NONE || header.imageType > TGA_TYPE_LAST) return 0;

    const int32_t paddedWidth = TgaPaddedWidth(header.width);
    const int32_t height = header.height;
    // The one place the picture's size is worked out. A size past what the
    // 32-bit header and a block can hold is a packed DIB that cannot be had.
    uint32_t rowBytes = 0, imageBytes = 0;
    const bool sizeFits = DibImageSize(paddedWidth, height, TGA_DIB_BIT_COUNT, &rowBytes, &imageBytes);

    CurrentImage.headerBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, INFO_HEADER_SIZE);
    if (!CurrentImage.headerBlock) return 0;
    auto* info = static_cast<BITMAPINFOHEADER*>(GlobalLock(CurrentImage.headerBlock));
    if (!info) {
        ReleaseCurrentImage();
        return 0;
    }
    info->biSize = INFO_HEADER_SIZE;
    info->biWidth = paddedWidth;
    info->biHeight = height;
    info->biPlanes = 1;
    info->biBitCount = TGA_DIB_BIT_COUNT;
    info->biCompression = BI_RGB;
    info->biSizeImage = imageBytes;

    CurrentImage.palette = MakeDibPalette(CurrentImage.headerBlock);

    CurrentImage.packedDib = sizeFits ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, INFO_HEADER_SIZE + imageBytes) : 0;
    auto* packed = CurrentImage.packedDib ? static_cast<uint8_t*>(GlobalLock(CurrentImage.packedDib)) : nullptr;
    if (!packed) {
        GlobalUnlock(CurrentImage.headerBlock);
        ReleaseCurrentImage();
        return 0;
    }
    std::memcpy(packed, info, INFO_HEADER_SIZE);
    GlobalUnlock(CurrentImage.headerBlock);

    int16_t decoded = DecodeTgaImage(stream, packed + INFO_HEADER_SIZE, imageBytes, header, height, paddedWidth);
    GlobalUnlock(CurrentImage.packedDib);
    CurrentImage.imagePresent = 1;

    // A picture without a single pixel is nothing to blit, and the display
    // cannot make a bitmap of it; taking that for a failed bitmap would leave
    // every later picture of the run unpainted.
    if (imageBytes > 0) MakeCurrentDeviceBitmap();
    return decoded == 0 ? 1 : 0;
}

}  // namespace

TgaHeader ParseTgaHeader(const uint8_t bytes[TGA_HEADER_SIZE]) {
    TgaHeader h;
    h.idLength = bytes[0];
    h.colorMapType = bytes[1];
    h.imageType = bytes[2];
    h.firstEntryIndex = Little16(bytes + 3);
    h.colorMapLength = Little16(bytes + 5);
    h.entryBits = bytes[7];
    h.width = Little16(bytes + 12);
    h.height = Little16(bytes + 14);
    h.pixelDepth = bytes[16];
    h.descriptor = bytes[17];
    return h;
}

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

int16_t ReadTgaColorMapEntry(std::FILE* stream, uint8_t entryBits, TgaColor* color) {
    size_t n = TgaValueBytes(entryBits);
    if (n == 0) return 1;
    uint8_t value[4];
    // An entry cut short by the end of the file is black.
    *color = TgaReadBytes(stream, value, n) == n ? TgaColorOfValue(value, entryBits) : TgaColor{};
    return 0;
}

int16_t PrepareTgaDecode(std::FILE* stream, const TgaHeader& header, TgaDecodeMode* mode) {
    if (header.idLength != 0) {
        uint8_t discard[TGA_MAX_ID_LENGTH];
        TgaReadBytes(stream, discard, header.idLength);
    }
    if (header.colorMapType != 0) {
        // Entries below the first index and one spare entry at the end stay
        // black. At most 131071 entries: the size cannot overflow.
        const uint32_t entries = static_cast<uint32_t>(header.firstEntryIndex) + header.colorMapLength + 1;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, TGA_TABLE_ENTRY_BYTES * entries);
        auto* table = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
        if (!table) {
            if (block) GlobalFree(block);
            return -1;
        }
        tgaColorTableBlock = block;
        tgaColorTable = table;
        tgaColorTableEntries = entries;
        for (uint32_t k = 0; k < header.colorMapLength; ++k) {
            TgaColor c;
            if (ReadTgaColorMapEntry(stream, header.entryBits, &c) != 0) continue;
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
    case 1: mode->interleave = TgaInterleave::TwoWay; break;
    case 2: mode->interleave = TgaInterleave::FourWay; break;
    default: mode->interleave = TgaInterleave::None; break;  // 0, and 3 which names no interleave
    }
    return 0;
}

void ReleaseTgaColorTable() {
    if (tgaColorTableBlock) {
        GlobalUnlock(tgaColorTableBlock);
        GlobalFree(tgaColorTableBlock);
    }
    tgaColorTableBlock = 0;
    tgaColorTable = nullptr;
    tgaColorTableEntries = 0;
}

int16_t LoadTga(HWND window) {
    ReleaseCurrentImage();
    std::FILE* stream = platform::OpenByteStream(fileNameToOpen);
    if (!stream) return 0;
    int16_t result = LoadTgaFromStream(stream);
    platform::CloseByteStream(stream);
    HostFitWindowToImage(window);
    return result;
}
