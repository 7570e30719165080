// CreateDIBitmap: a device-independent bitmap (BI_RGB at 1, 4, 8, 16, 24 or
// 32 bits, or RLE8 / RLE4 data) into a 32-bit device bitmap, 0x00RRGGBB, row
// by row from the top.
//
// The data are never read beyond what they hold: for BI_RGB the padded row
// size times the height, for RLE biSizeImage, and in either case no further
// than the end of the global block they lie in. Missing bytes read as 0.
//
// RLE data, a stream of byte pairs, rows from the bottom:
//   n v        (n > 0) a run of n pixels of index v (RLE4: v's high nibble,
//              low nibble, high nibble ... in turn)
//   0 0        end of line: next row, x = 0
//   0 1        end of bitmap
//   0 2 dx dy  move right by dx and up by dy
//   0 n ...    (n >= 3) n pixels stored as they are (RLE8: n bytes, RLE4:
//              (n + 1) / 2 bytes), padded to a 16-bit boundary
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/gdi_internal.h"

namespace platform::gdi {
namespace {

constexpr DWORD INFO_HEADER_SIZE = 40;

// The bytes of the caller's data that may be read: at most wanted, and no
// further than the end of the global block holding them.
uint64_t AvailableBytes(const void* data, uint64_t wanted) {
    if (!data) return 0;
    if (const uint8_t* end = detail::GlobalBlockEnd(data)) {
        uint64_t inBlock = static_cast<uint64_t>(end - static_cast<const uint8_t*>(data));
        return std::min(wanted, inBlock);
    }
    return wanted;
}

// Index to colour for 1-, 4- and 8-bit data; an index with no entry in the
// colour table is black.
void BuildColorLookup(const BITMAPINFOHEADER& header, const BITMAPINFO* info, uint32_t lut[256]) {
    std::fill(lut, lut + 256, 0u);
    if (!info || header.biBitCount > 8) return;
    uint64_t implied = 1u << header.biBitCount;
    uint64_t count = header.biClrUsed != 0 ? std::min<uint64_t>(header.biClrUsed, implied) : implied;
    const uint8_t* table = reinterpret_cast<const uint8_t*>(info) + INFO_HEADER_SIZE;
    count = std::min(count, AvailableBytes(table, count * sizeof(RGBQUAD)) / sizeof(RGBQUAD));
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* q = table + i * sizeof(RGBQUAD);  // blue, green, red, reserved
        lut[i] = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
    }
}

inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// count pixels of one BI_RGB row whose bytes are all there.
void ConvertRow(const uint8_t* src, uint32_t* dst, int64_t count, int bits, const uint32_t* lut) {
    switch (bits) {
    case 1: {
        int64_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint32_t b = *src++;
            dst[i + 0] = lut[(b >> 7) & 1];
            dst[i + 1] = lut[(b >> 6) & 1];
            dst[i + 2] = lut[(b >> 5) & 1];
            dst[i + 3] = lut[(b >> 4) & 1];
            dst[i + 4] = lut[(b >> 3) & 1];
            dst[i + 5] = lut[(b >> 2) & 1];
            dst[i + 6] = lut[(b >> 1) & 1];
            dst[i + 7] = lut[b & 1];
        }
        for (int shift = 7; i < count; ++i, --shift) dst[i] = lut[(*src >> shift) & 1];
        break;
    }
    case 4: {
        int64_t i = 0;
        for (; i + 2 <= count; i += 2) {
            uint32_t b = *src++;
            dst[i] = lut[b >> 4];
            dst[i + 1] = lut[b & 15];
        }
        if (i < count) dst[i] = lut[*src >> 4];
        break;
    }
    case 8:
        for (int64_t i = 0; i < count; ++i) dst[i] = lut[src[i]];
        break;
    case 16:
        // 5-5-5; the top bit carries nothing.
        for (int64_t i = 0; i < count; ++i, src += 2) {
            uint32_t v = src[0] | (static_cast<uint32_t>(src[1]) << 8);
            dst[i] = (Expand5((v >> 10) & 31) << 16) | (Expand5((v >> 5) & 31) << 8) | Expand5(v & 31);
        }
        break;
    case 24:
        for (int64_t i = 0; i < count; ++i, src += 3)
            dst[i] = (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[1]) << 8) | src[0];
        break;
    case 32:
        for (int64_t i = 0; i < count; ++i, src += 4)
            dst[i] = (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[1]) << 8) | src[0];
        break;
    }
}

// One row of width pixels from the available bytes of it; what is missing
// converts as zero bytes would.
void ConvertRowBounded(const uint8_t* src, uint64_t available, uint32_t* dst, int64_t width,
                       int bits, const uint32_t* lut) {
    int64_t whole;  // pixels whose bytes are all there
    if (bits < 8)
        whole = static_cast<int64_t>(std::min<uint64_t>(available * (8 / bits), width));
    else
        whole = static_cast<int64_t>(std::min<uint64_t>(available / (bits / 8), width));
    ConvertRow(src, dst, whole, bits, lut);
    int64_t done = whole;
    if (bits >= 16 && done < width) {
        uint64_t used = static_cast<uint64_t>(whole) * (bits / 8);
        if (available > used) {
            uint8_t partial[4] = {};
            std::memcpy(partial, src + used, available - used);
            ConvertRow(partial, dst + done, 1, bits, lut);
            ++done;
        }
    }
    uint32_t zero = bits <= 8 ? lut[0] : 0;
    std::fill(dst + done, dst + width, zero);
}

// RLE8 or RLE4 data into a bitmap already filled with colour 0. Every step
// consumes input or ends the decode; pixels past a row's end are dropped and
// a row past the top ends it.
void DecodeRle(const uint8_t* p, uint64_t size, bool rle4, const uint32_t* lut, BitmapState& bm) {
    const uint8_t* end = p + size;
    const int64_t width = bm.width;
    const int64_t height = bm.height;
    int64_t x = 0;
    int64_t y = 0;  // from the bottom
    uint32_t* row = bm.pixels + (height - 1) * width;
    auto moveUp = [&](int64_t rows) {
        y += rows;
        if (y < height) row = bm.pixels + (height - 1 - y) * width;
        return y < height;
    };
    while (end - p >= 2) {
        const uint32_t count = p[0];
        const uint32_t value = p[1];
        p += 2;
        if (count > 0) {
            int64_t n = std::min<int64_t>(count, width - x);
            if (rle4) {
                const uint32_t colors[2] = {lut[value >> 4], lut[value & 15]};
                for (int64_t i = 0; i < n; ++i) row[x + i] = colors[i & 1];
            } else if (n > 0) {
                std::fill(row + x, row + x + n, lut[value]);
            }
            x = std::min<int64_t>(x + count, width);
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            if (!moveUp(1)) return;
            break;
        case 1:  // end of bitmap
            return;
        case 2:  // delta
            if (end - p < 2) return;
            x = std::min<int64_t>(x + p[0], width);
            p += 2;
            if (!moveUp(p[-1])) return;
            break;
        default: {  // absolute run of value pixels
            const uint64_t bytes = rle4 ? (value + 1) / 2 : value;
            const uint64_t have = std::min<uint64_t>(bytes, static_cast<uint64_t>(end - p));
            const int64_t pixels = rle4 ? std::min<int64_t>(value, static_cast<int64_t>(have) * 2)
                                        : static_cast<int64_t>(have);
            const int64_t n = std::min<int64_t>(pixels, width - x);
            if (rle4) {
                for (int64_t i = 0; i < n; ++i)
                    row[x + i] = lut[(i & 1) ? (p[i / 2] & 15) : (p[i / 2] >> 4)];
            } else {
                for (int64_t i = 0; i < n; ++i) row[x + i] = lut[p[i]];
            }
            if (have < bytes) return;
            x = std::min<int64_t>(x + value, width);
            p += bytes;
            // Runs are padded to a 16-bit boundary; a missing pad byte just
            // ends the data.
            if ((bytes & 1) && p < end) ++p;
            break;
        }
        }
    }
}

bool SupportedFormat(const BITMAPINFOHEADER& h) {
    switch (h.biCompression) {
    case BI_RGB:
        return h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 16 ||
               h.biBitCount == 24 || h.biBitCount == 32;
    case BI_RLE8:
        return h.biBitCount == 8 && h.biHeight > 0;
    case BI_RLE4:
        return h.biBitCount == 4 && h.biHeight > 0;
    default:
        return false;
    }
}

}  // namespace
}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    if (detail::TakeGdiFault()) return 0;
    if (!header || header->biSize != INFO_HEADER_SIZE || !FindDc(dc)) return 0;
    if (usage != DIB_RGB_COLORS || !SupportedFormat(*header)) return 0;
    if (header->biWidth <= 0 || header->biHeight == 0) return 0;

    const int64_t width = header->biWidth;
    const bool topDown = header->biHeight < 0;
    const int64_t height = topDown ? -static_cast<int64_t>(header->biHeight) : header->biHeight;
    if (height > INT32_MAX) return 0;  // a BITMAP's height is an int
    const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixelCount > SIZE_MAX / sizeof(uint32_t)) return 0;
    const uint64_t bytes = pixelCount * sizeof(uint32_t);

    if (!detail::ReserveBytes(bytes)) return 0;
    auto* pixels = static_cast<uint32_t*>(std::calloc(static_cast<size_t>(pixelCount), sizeof(uint32_t)));
    if (!pixels) {
        detail::ReturnBytes(bytes);
        return 0;
    }
    HBITMAP handle = NewObject(ObjectKind::Bitmap);
    if (handle == 0) {
        std::free(pixels);
        detail::ReturnBytes(bytes);
        return 0;
    }
    BitmapState& bm = FindObject(handle, ObjectKind::Bitmap)->bitmap;
    bm = BitmapState{pixels, static_cast<int>(width), static_cast<int>(height), bytes};
    detail::CountGdiObjects(1);
    if (!(init & CBM_INIT)) return handle;  // black

    uint32_t lut[256];
    BuildColorLookup(*header, info, lut);
    const auto* src = static_cast<const uint8_t*>(bits);
    const int bitCount = header->biBitCount;

    if (header->biCompression == BI_RGB) {
        const uint64_t rowSize = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
        const uint64_t available = AvailableBytes(src, rowSize * static_cast<uint64_t>(height));
        for (int64_t r = 0; r < height; ++r) {  // r counts rows in the data's order
            uint32_t* dst = pixels + (topDown ? r : height - 1 - r) * width;
            const uint64_t offset = static_cast<uint64_t>(r) * rowSize;
            const uint64_t inRow = offset < available ? std::min(rowSize, available - offset) : 0;
            ConvertRowBounded(inRow ? src + offset : nullptr, inRow, dst, width, bitCount, lut);
        }
        return handle;
    }

    // Pixels the data leave alone keep colour-table entry 0.
    if (lut[0] != 0) std::fill(pixels, pixels + pixelCount, lut[0]);
    DecodeRle(src, AvailableBytes(src, header->biSizeImage), header->biCompression == BI_RLE4, lut,
              bm);
    return handle;
}
