// SPDX-License-Identifier: MIT
// The picture record's operations and those on packed DIBs that every loader
// shares: colour counts, header info, palette, device bitmap, blit, release.
#include <cstring>

#include "dib/dib.h"
#include "platform/platform.h"

namespace {

// Answers size and colour questions about a packed DIB's header and turns such a block into a
// palette, a device bitmap and finally pixels on a device context. The layout helpers build on
// each other: colour count and mask bytes give the table size, and that gives the offset of the
// pixels. Functions that take a block lock it, read it and unlock it again before returning. The
// loader fills the picture record with header block, palette and packed DIB, the device bitmap is
// made from the last two, and release frees all four handles and clears the flags.
constexpr uint32_t BITFIELDS_MASK_BYTES = 12;
constexpr WORD LOGPALETTE_VERSION = 0x300;
constexpr int DEFAULT_PALETTE_ENTRIES = 256;

// Widths of 1, 4 and 8 bits have a colour table; every other count has none.
uint16_t ColorsForBitCount(uint16_t bits) {
    switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

}  // namespace

// Tells the two header kinds apart by their leading size field. In a 40-byte header a nonzero
// biClrUsed wins over the bit count: an 8-bit picture stating 16 has 16 entries, one stating 0 has
// 256. The result counts entries, not bytes.
uint16_t DibColorCount(const void* header) {
    DWORD size;
    std::memcpy(&size, header, sizeof size);
    if (size == CORE_HEADER_SIZE) {
        BITMAPCOREHEADER core;
        std::memcpy(&core, header, sizeof core);
        return ColorsForBitCount(core.bcBitCount);
    }
    BITMAPINFOHEADER info;
    std::memcpy(&info, header, sizeof info);
    if (info.biClrUsed != 0) return static_cast<uint16_t>(info.biClrUsed & 0xFFFF);
    return ColorsForBitCount(info.biBitCount);
}

// Only a 40-byte BI_BITFIELDS header has masks between itself and the colour table; they push
// table and pixels 12 bytes further back.
uint32_t DibMaskBytes(const void* header) {
    DWORD size;
    std::memcpy(&size, header, sizeof size);
    if (size != INFO_HEADER_SIZE) return 0;
    BITMAPINFOHEADER info;
    std::memcpy(&info, header, sizeof info);
    return info.biCompression == BI_BITFIELDS ? BITFIELDS_MASK_BYTES : 0;
}

// Despite the name this covers everything between header and pixels, masks included. A full 8-bit
// table takes 256 * 4 = 1024 bytes behind a 40-byte header and 256 * 3 = 768 behind a core header;
// a bitfields picture without colours still gives 12.
uint32_t DibColorTableSize(const void* header) {
    DWORD size;
    std::memcpy(&size, header, sizeof size);
    uint32_t entry = size == CORE_HEADER_SIZE ? sizeof(RGBTRIPLE) : sizeof(RGBQUAD);
    return DibMaskBytes(header) + DibColorCount(header) * entry;
}

bool DibImageSize(int32_t width, int32_t height, int bitCount, uint32_t* rowBytes,
                  uint32_t* imageBytes) {
    // On failure neither output is written, so a caller must test the result before using them.
    if (width < 0 || height < 0 || bitCount < 0) return false;
    // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes and not 15.
    uint64_t row = ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bitCount) + 31) / 32) * 4;
    uint64_t total = row * static_cast<uint64_t>(height);
    if (total > INT32_MAX) return false;
    *rowBytes = static_cast<uint32_t>(row);
    *imageBytes = static_cast<uint32_t>(total);
    return true;
}

int16_t GetDibInfo(HGLOBAL block, BITMAPINFOHEADER* info) {
    if (block == 0) return 0;
    auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    if (!p) return 0;
    // Cleared first because a block shorter than 40 bytes fills only part of the record; the
    // remaining fields then read as 0.
    std::memset(info, 0, sizeof *info);
    std::memcpy(info, p, GlobalSize(block) < sizeof *info ? GlobalSize(block) : sizeof *info);
    GlobalUnlock(block);
    // A core header is handed back as its raw bytes: its narrower fields do not line up with those
    // of BITMAPINFOHEADER, so nothing may be derived from them here.
    if (info->biSize == CORE_HEADER_SIZE) return 1;
    if (info->biSizeImage == 0) {
        // A size that does not fit (or a negative side) stays 0.
        uint32_t row;
        if (!DibImageSize(info->biWidth, info->biHeight, info->biBitCount, &row, &info->biSizeImage))
            info->biSizeImage = 0;
    }
    if (info->biClrUsed == 0) info->biClrUsed = DibColorCount(info);
    return 1;
}

// Spreads the index over a fixed colour cube: the low three bits give red, the next three green,
// the top two blue. Index 77 gives red 5 * 32 = 160, green 1 * 32 = 32 and blue 1 * 64 = 64. Holds
// for 0 to 255.
PALETTEENTRY DefaultPaletteEntry(int k) {
    return PALETTEENTRY{static_cast<BYTE>((k % 8) * 32), static_cast<BYTE>(((k / 8) % 8) * 32),
                        static_cast<BYTE>((k / 64) * 64), 0};
}

// A 24-bit picture without a table gets the 256 default colours; 16- and 32-bit ones without a
// table get 0. ReadBmp relies on the difference: above 0, a missing palette counts as lack of
// memory.
int DibPaletteEntries(const BITMAPINFOHEADER& info) {
    if (info.biSize != INFO_HEADER_SIZE) return 0;
    const uint16_t n = DibColorCount(&info);
    return n > 0 ? n : (info.biBitCount == 24 ? DEFAULT_PALETTE_ENTRIES : 0);
}

HPALETTE MakeDibPalette(HGLOBAL block) {
    if (block == 0) return 0;
    auto* p = static_cast<const uint8_t*>(GlobalLock(block));
    if (!p) return 0;
    HPALETTE result = 0;
    BITMAPINFOHEADER info;
    if (GlobalSize(block) >= sizeof info) {
        std::memcpy(&info, p, sizeof info);
        uint16_t n = info.biSize == INFO_HEADER_SIZE ? DibColorCount(&info) : 0;
        int entries = DibPaletteEntries(info);
        // The colour table must lie inside the block; a block too short for
        // its own count gets no palette.
        const uint32_t tableOffset = static_cast<uint32_t>(sizeof info) + DibMaskBytes(&info);
        // With no table of its own the picture takes default colours and nothing is read from the
        // block, so it fits at once. A full 8-bit table needs 40 + 1024 = 1064 bytes.
        bool fits = n == 0 || tableOffset + static_cast<uint64_t>(n) * sizeof(RGBQUAD) <= GlobalSize(block);
        // The record lives in the 64 KB local heap: a table too large for it
        // is a palette that cannot be had.
        uint32_t bytes = static_cast<uint32_t>(sizeof(LOGPALETTE) + (entries - 1) * sizeof(PALETTEENTRY));
        if (info.biSize == INFO_HEADER_SIZE && entries > 0 && fits && bytes <= 0xFFFF) {
            HLOCAL local = LocalAlloc(LPTR, static_cast<UINT>(bytes));
            if (auto* log = static_cast<LOGPALETTE*>(local ? LocalLock(local) : nullptr)) {
                log->palVersion = LOGPALETTE_VERSION;
                log->palNumEntries = static_cast<WORD>(entries);
                const uint8_t* table = p + tableOffset;
                for (int i = 0; i < entries; ++i) {
                    if (n > 0) {
                        RGBQUAD q;
                        std::memcpy(&q, table + i * sizeof q, sizeof q);
                        // RGBQUAD stores blue first and PALETTEENTRY red first, so the members are
                        // matched by name instead of copying the bytes.
                        log->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
                    } else {
                        log->palPalEntry[i] = DefaultPaletteEntry(i);
                    }
                }
                // CreatePalette keeps its own copy of the entries, so the record can be freed
                // right after.
                result = CreatePalette(log);
                LocalUnlock(local);
            }
            if (local) LocalFree(local);
        }
    }
    GlobalUnlock(block);
    return result;
}

HBITMAP MakeDeviceBitmap(HGLOBAL packed, HPALETTE palette) {
    if (packed == 0) return 0;
    auto* p = static_cast<const uint8_t*>(GlobalLock(packed));
    if (!p) return 0;
    HBITMAP bitmap = 0;
    if (GlobalSize(packed) >= sizeof(BITMAPINFOHEADER)) {
        HDC dc = GetDC(0);
        {
            // The inner scope ends this object's life before ReleaseDC, while the device context
            // is still held.
            SelectedPalette selected(dc, palette);
            auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(p);
            const uint8_t* bits = p + header->biSize + DibColorTableSize(header);
            // The packed DIB stays as it is until the bitmap is deleted, so
            // rows are converted as they are first shown.
            bitmap = CreateDIBitmap(dc, header, CBM_INIT | platform::CBM_DEFERRED, bits,
                                    reinterpret_cast<const BITMAPINFO*>(p), DIB_RGB_COLORS);
        }
        ReleaseDC(0, dc);
    }
    GlobalUnlock(packed);
    return bitmap;
}

// bitmapFailed makes a failure final: after one failed attempt later calls return at once, until
// ReleaseCurrentImage clears the flag. A DIB that is not convertible leaves the flag alone.
void MakeCurrentDeviceBitmap(CurrentImageRecord& image) {
    if (!image.packedDib || image.bitmapFailed) return;
    auto* p = static_cast<const uint8_t*>(GlobalLock(image.packedDib));
    if (!p) return;
    bool convertible = false;
    if (GlobalSize(image.packedDib) >= sizeof(BITMAPINFOHEADER)) {
        auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(p);
        convertible = platform::DibConvertible(header, reinterpret_cast<const BITMAPINFO*>(p));
    }
    GlobalUnlock(image.packedDib);
    if (!convertible) return;  // a turn without a picture; the next one is made as usual
    image.deviceBitmap = MakeDeviceBitmap(image.packedDib, image.palette);
    if (!image.deviceBitmap) image.bitmapFailed = 1;
}

BOOL BlitBitmap(HDC dc, HBITMAP bitmap) {
    if (dc == 0 || bitmap == 0) return 0;
    HDC memory = CreateCompatibleDC(dc);
    BITMAP info{};
    GetObject(bitmap, sizeof info, &info);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BOOL result = BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
    // The earlier bitmap goes back first, so the caller's bitmap is no longer selected anywhere
    // and can be deleted later.
    SelectObject(memory, previous);
    DeleteDC(memory);
    return result;
}

void ReleaseCurrentImage(CurrentImageRecord& image) {
    if (image.palette) DeleteObject(image.palette);
    // Deleted before packedDib is freed, since the bitmap may still convert rows from that block.
    if (image.deviceBitmap) DeleteObject(image.deviceBitmap);
    // Both fields may name the same block, which must be freed only once.
    if (image.headerBlock && image.headerBlock != image.packedDib)
        GlobalFree(image.headerBlock);
    if (image.packedDib) GlobalFree(image.packedDib);
    // With every field back at 0 a second release does nothing, so LoadBmp can call this before a
    // load and again after a failed one.
    image.imagePresent = 0;
    image.bitmapFailed = 0;
    image.palette = 0;
    image.deviceBitmap = 0;
    image.headerBlock = 0;
    image.packedDib = 0;
}
