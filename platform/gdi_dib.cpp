// SPDX-License-Identifier: MIT
// CreateDIBitmap: a device-independent bitmap (BI_RGB at 1, 4, 8, 16, 24 or
// 32 bits, BI_BITFIELDS at 16 or 32 bits, or RLE8 / RLE4 data) into a 32-bit
// device bitmap, 0x00RRGGBB, row by row from the top.
//
// BI_RGB 16 bits is 5-5-5 and 32 bits blue, green, red and a byte that
// carries nothing. BI_BITFIELDS gives three masks instead; a channel of up to
// 8 bits widens to 8 by repeating its top bits (as 5 bits do at BI_RGB), a
// wider one keeps its top 8 bits. Anything else in the pixel (alpha) is
// ignored.
//
// The data are never read beyond what they hold: uncompressed the padded row
// size times the height, for RLE biSizeImage, and in either case no further
// than the end of the global block they lie in. Missing bytes read as 0.
//
// Uncompressed rows go through the vector kernels of gdi_dib_simd.cpp where
// the processor has them, the plain loops here finishing each row; a large
// picture's rows are shared out among threads in bands.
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
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include <sys/mman.h>

#include "platform/byte_order.h"
#include "platform/gdi_dib_simd.h"
#include "platform/gdi_internal.h"
#include "platform/stage_marks.h"

namespace platform::gdi {
namespace {

// The bytes of the caller's data that may be read: at most wanted, and no
// further than the end of the global block holding them. Data that would
// begin right at a block's end (masks, a colour table or pixels behind a
// header that fills its block) have none.
uint64_t AvailableBytes(const void* data, uint64_t wanted) {
    if (!data) return 0;
    if (const uint8_t* end = detail::GlobalBlockEnd(data)) {
        uint64_t inBlock = static_cast<uint64_t>(end - static_cast<const uint8_t*>(data));
        return std::min(wanted, inBlock);
    }
    const auto* before = reinterpret_cast<const uint8_t*>(reinterpret_cast<uintptr_t>(data) - 1);
    if (detail::GlobalBlockEnd(before) == data) return 0;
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

// Two neighbouring pixels as one 64-bit store: first at the lower address.
inline uint64_t PixelPair(uint32_t first, uint32_t second) { return first | (static_cast<uint64_t>(second) << 32); }
inline uint32_t FirstOfPair(uint64_t pair) { return static_cast<uint32_t>(pair); }
inline void StorePair(uint32_t* p, uint64_t pair) { std::memcpy(p, &pair, sizeof pair); }

// A 4-bit byte's two pixels, high nibble first, for every byte value: one
// lookup and one store per byte in place of two of each.
void BuildPairLookup(const uint32_t lut[256], uint64_t pairs[256]) {
    for (uint32_t b = 0; b < 256; ++b) pairs[b] = PixelPair(lut[b >> 4], lut[b & 15]);
}

// n pixels repeating a pair: first, second, first, ...
inline void FillPairs(uint32_t* p, int64_t n, uint64_t pair) {
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        StorePair(p + i, pair);
        StorePair(p + i + 2, pair);
        StorePair(p + i + 4, pair);
        StorePair(p + i + 6, pair);
    }
    for (; i + 2 <= n; i += 2) StorePair(p + i, pair);
    if (i < n) p[i] = FirstOfPair(pair);
}

// The masks BI_RGB stands for, red, green, blue: 5-5-5 at 16 bits (the top
// bit carries nothing) and 8-8-8 at 32 (the top byte carries nothing).
constexpr DWORD RGB555_MASKS[3] = {0x7C00, 0x03E0, 0x001F};
constexpr DWORD RGB888_MASKS[3] = {0xFF0000, 0x00FF00, 0x0000FF};
constexpr int RGB555_RED_SHIFT = 10;
constexpr int RGB555_GREEN_SHIFT = 5;

inline uint32_t Expand5(uint32_t v) { return (v << 3) | (v >> 2); }

// A 5-5-5 pixel as 0x00RRGGBB, each channel widened to 8 bits.
inline uint32_t Rgb555Pixel(uint32_t v) {
    return (Expand5((v & RGB555_MASKS[0]) >> RGB555_RED_SHIFT) << 16) |
           (Expand5((v & RGB555_MASKS[1]) >> RGB555_GREEN_SHIFT) << 8) | Expand5(v & RGB555_MASKS[2]);
}

// BI_BITFIELDS masks as they convert: each channel's value of at most 8 bits
// at (pixel >> shift) & mask, and through its table to its place in
// 0x00RRGGBB.
struct FieldLayout {
    uint32_t shift[3];  // red, green, blue
    uint32_t mask[3];   // 1..255
    uint32_t table[3][256];
};

// Channel c of a contiguous mask: its top 8 bits at most, widened to 8 bits
// by repeating them from the top down.
void SetUpField(FieldLayout& f, int c, uint32_t mask) {
    const int low = std::countr_zero(mask);
    const int width = std::popcount(mask);
    const int kept = std::min(width, 8);
    f.shift[c] = static_cast<uint32_t>(low + width - kept);
    f.mask[c] = (1u << kept) - 1;
    const int place = 16 - 8 * c;
    for (uint32_t v = 0; v <= f.mask[c]; ++v) {
        uint32_t wide = 0;
        for (int pos = 8 - kept; pos > -kept; pos -= kept)
            wide |= pos >= 0 ? v << pos : v >> -pos;
        f.table[c][v] = (wide & 0xFF) << place;
    }
}

// The three masks behind the 40-byte header of info; false when they would
// lie beyond the global block that holds it.
bool ReadMasks(const BITMAPINFO* info, DWORD masks[3]) {
    if (!info) return false;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(info) + INFO_HEADER_SIZE;
    if (AvailableBytes(at, 3 * sizeof(DWORD)) < 3 * sizeof(DWORD)) return false;
    std::memcpy(masks, at, 3 * sizeof(DWORD));
    return true;
}

template <int kBytes>
void ConvertFieldsRow(const uint8_t* src, uint32_t* dst, int64_t count, const FieldLayout& f) {
    for (int64_t i = 0; i < count; ++i, src += kBytes) {
        const uint32_t v = kBytes == 4 ? ReadLe32(src) : ReadLe16(src);
        dst[i] = f.table[0][(v >> f.shift[0]) & f.mask[0]] | f.table[1][(v >> f.shift[1]) & f.mask[1]] |
                 f.table[2][(v >> f.shift[2]) & f.mask[2]];
    }
}

// count pixels of one uncompressed row whose bytes are all there; fields,
// when given, are the masks of a BI_BITFIELDS row that the BI_RGB loops do
// not already convert.
void ConvertRow(const uint8_t* src, uint32_t* dst, int64_t count, int bits, const uint32_t* lut,
                const uint64_t* pairs, const FieldLayout* fields) {
    if (fields) {
        if (bits == 16)
            ConvertFieldsRow<2>(src, dst, count, *fields);
        else
            ConvertFieldsRow<4>(src, dst, count, *fields);
        return;
    }
    int64_t i = 0;
    switch (bits) {
    case 1:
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
    case 4:
        for (; i + 2 <= count; i += 2) StorePair(dst + i, pairs[*src++]);
        if (i < count) dst[i] = lut[*src >> 4];
        break;
    case 8:
        for (; i + 4 <= count; i += 4) {
            dst[i] = lut[src[i]];
            dst[i + 1] = lut[src[i + 1]];
            dst[i + 2] = lut[src[i + 2]];
            dst[i + 3] = lut[src[i + 3]];
        }
        for (; i < count; ++i) dst[i] = lut[src[i]];
        break;
    case 16:
        for (; i < count; ++i, src += 2) dst[i] = Rgb555Pixel(ReadLe16(src));
        break;
    case 24:
        // Blue, green, red as the low three bytes of one little-endian load;
        // the last pixel's fourth byte may lie past the data, so it goes
        // byte by byte.
        for (; i + 1 < count; ++i, src += 3) {
            uint32_t v;
            std::memcpy(&v, src, sizeof v);
            dst[i] = v & 0xFFFFFF;
        }
        for (; i < count; ++i, src += 3)
            dst[i] = (static_cast<uint32_t>(src[2]) << 16) | (static_cast<uint32_t>(src[1]) << 8) | src[0];
        break;
    case 32:
        for (; i < count; ++i, src += 4) {
            uint32_t v;
            std::memcpy(&v, src, sizeof v);
            dst[i] = v & 0xFFFFFF;
        }
        break;
    }
}

// How the rows of one uncompressed picture convert.
struct RowConversion {
    int bits = 0;
    const uint32_t* lut = nullptr;
    const uint64_t* pairs = nullptr;
    const FieldLayout* fields = nullptr;  // masks the BI_RGB loops do not stand for
    DibRowKernel kernel = nullptr;        // null: the plain loops alone
    const DibRowTables* tables = nullptr;
};

// count pixels whose bytes are all there: the kernel's blocks, then the
// plain loop for the rest (a kernel stops on a whole byte).
void ConvertWholePixels(const uint8_t* src, uint32_t* dst, int64_t count, const RowConversion& c) {
    const int64_t done = c.kernel ? c.kernel(src, dst, count, *c.tables) : 0;
    ConvertRow(src + done * c.bits / 8, dst + done, count - done, c.bits, c.lut, c.pairs, c.fields);
}

// One row of width pixels from the available bytes of it; what is missing
// converts as zero bytes would.
void ConvertRowBounded(const uint8_t* src, uint64_t available, uint32_t* dst, int64_t width,
                       const RowConversion& c) {
    const int bits = c.bits;
    int64_t whole;  // pixels whose bytes are all there
    if (bits < 8)
        whole = static_cast<int64_t>(std::min<uint64_t>(available * (8 / bits), width));
    else
        whole = static_cast<int64_t>(std::min<uint64_t>(available / (bits / 8), width));
    if (whole > 0) ConvertWholePixels(src, dst, whole, c);
    int64_t done = whole;
    if (bits >= 16 && done < width) {
        uint64_t used = static_cast<uint64_t>(whole) * (bits / 8);
        if (available > used) {
            uint8_t partial[4] = {};
            std::memcpy(partial, src + used, available - used);
            ConvertRow(partial, dst + done, 1, bits, c.lut, c.pairs, c.fields);
            ++done;
        }
    }
    uint32_t zero = bits <= 8 ? c.lut[0] : 0;
    std::fill(dst + done, dst + width, zero);
}

// An uncompressed picture's data and the bitmap it goes into.
struct RgbPicture {
    const uint8_t* src = nullptr;
    uint64_t available = 0;  // bytes of src that may be read
    uint64_t rowSize = 0;    // padded to 4 bytes
    uint32_t* pixels = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    bool topDown = false;
};

// Rows first..end - 1, counted in the data's order.
// Columns x0..x1 - 1 of rows first..end - 1, counted in the data's order;
// x0 starts a byte of the data (a multiple of 8 does at every depth).
void ConvertRgbRows(const RgbPicture& p, const RowConversion& c, int64_t first, int64_t end, int64_t x0,
                    int64_t x1) {
    const uint64_t skip = static_cast<uint64_t>(x0) * static_cast<uint64_t>(c.bits) / 8;
    for (int64_t r = first; r < end; ++r) {
        uint32_t* dst = p.pixels + (p.topDown ? r : p.height - 1 - r) * p.width + x0;
        const uint64_t offset = static_cast<uint64_t>(r) * p.rowSize + skip;
        const uint64_t inRow = offset < p.available ? std::min(p.rowSize - skip, p.available - offset) : 0;
        ConvertRowBounded(inRow ? p.src + offset : nullptr, inRow, dst, x1 - x0, c);
    }
}

// What SetDibThreadSizes chose; by default the sizes of the header.
uint64_t threadedPixels = DIB_THREADED_PIXELS;
uint64_t pixelsPerThread = DIB_PIXELS_PER_THREAD;

int ThreadsFor(uint64_t pixelCount) {
    if (pixelCount < threadedPixels) return 1;
    const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::max(uint64_t{1}, std::min({cores, pixelCount / pixelsPerThread, uint64_t{DIB_MAX_THREADS}})));
}

// Converts the rows first..end - 1 (the data's order) on up to threads
// threads, each a band of whole rows, and gives back how many it used. The
// bands are written apart and read only what every row reads alone, so the
// pixels are the same however many run. A thread the system will not start
// leaves its band to the caller.
int ConvertRgbBand(const RgbPicture& p, const RowConversion& c, int64_t first, int64_t end, int threads,
                   int64_t x0, int64_t x1) {
    std::vector<std::thread> helpers;
    const int64_t rows = end - first;
    for (int k = 1; k < threads; ++k) {
        const int64_t split = first + rows * k / threads;
        const int64_t from = first + rows * (k - 1) / threads;
        try {
            helpers.emplace_back(ConvertRgbRows, std::cref(p), std::cref(c), from, split, x0, x1);
        } catch (const std::exception&) {
            ConvertRgbRows(p, c, from, split, x0, x1);
        }
    }
    ConvertRgbRows(p, c, first + rows * (threads - 1) / threads, end, x0, x1);
    for (std::thread& t : helpers) t.join();
    return 1 + static_cast<int>(helpers.size());
}

// What SetDibConversion chose; by default the widest kernels, with threads.
bool conversionChosen = false;
DibKernels chosenKernels = DibKernels::Plain;
bool threadsAllowed = true;

int lastConversionThreads = 0;  // for LastDibConversionThreads

DibKernels KernelsInUse() { return conversionChosen ? chosenKernels : WidestDibKernels(); }

// The threads for rows first..end - 1 of p: by their pixels, no more than
// rows (a band of none would start a thread for nothing).
int BandThreads(int64_t columns, int64_t first, int64_t end) {
    if (!threadsAllowed) return 1;
    const int64_t rows = end - first;
    return static_cast<int>(std::min<int64_t>(ThreadsFor(static_cast<uint64_t>(rows) * static_cast<uint64_t>(columns)), rows));
}

std::vector<DeferredRows*> deferredBitmaps;  // every bitmap with rows still to convert

// A run this short is stored as a fixed block of SHORT_RUN pixels when the
// row has room for them: one predictable branch in place of a loop whose
// length changes with every run. The pixels stored past the run lie ahead
// of the write position in the same row, and every pixel there is written
// again later (by the data or as colour 0), so they change nothing.
constexpr int64_t SHORT_RUN = 16;

// RLE8 or RLE4 data into a bitmap whose pixels hold anything: every pixel is
// written, exactly as the data say or, where they leave it alone, colour-
// table entry 0. The data write left to right and rows bottom up, so all
// pixels before the write position (y, x) are final; a step that moves the
// position on (end of line, delta, the end) fills what it passes over.
// Every step consumes input or ends the decode; pixels past a row's end are
// dropped and a row past the top ends it. Bytes are read only below end,
// pixels stored only inside the row at the write position.
template <bool kRle4>
void DecodeRle(const uint8_t* p, const uint8_t* const end, const uint32_t* lut, const uint64_t* pairs,
               uint32_t* const pixels, const int64_t width, const int64_t height) {
    const uint32_t zero = lut[0];
    int64_t x = 0;
    int64_t y = 0;  // from the bottom
    uint32_t* row = pixels + (height - 1) * width;
    while (end - p >= 2) {
        const uint32_t count = p[0];
        const uint32_t value = p[1];
        p += 2;
        const int64_t room = width - x;
        uint32_t* const out = row + x;
        if (count > 0) {
            const uint64_t pair = kRle4 ? pairs[value] : PixelPair(lut[value], lut[value]);
            if (count <= SHORT_RUN && room >= SHORT_RUN) {
                for (int64_t i = 0; i < SHORT_RUN; i += 2) StorePair(out + i, pair);
                x += count;
            } else {
                const int64_t n = std::min<int64_t>(count, room);
                FillPairs(out, n, pair);
                x += n;
            }
            continue;
        }
        switch (value) {
        case 0:  // end of line
            std::fill(out, row + width, zero);
            if (++y >= height) return;
            row -= width;
            x = 0;
            break;
        case 1:  // end of bitmap
            goto finish;
        case 2: {  // delta
            if (end - p < 2) goto finish;
            const int64_t dx = std::min<int64_t>(p[0], room);
            const int64_t dy = p[1];
            p += 2;
            if (dy == 0) {
                std::fill(out, out + dx, zero);
                x += dx;
                break;
            }
            std::fill(out, row + width, zero);
            // Whole rows passed over lie just below this one in memory.
            const int64_t between = std::min<int64_t>(dy - 1, height - 1 - y);
            std::fill(row - between * width, row, zero);
            y += dy;
            if (y >= height) return;
            row -= dy * width;
            x += dx;
            std::fill(row, row + x, zero);
            break;
        }
        default: {  // absolute run of value pixels
            const int64_t bytes = kRle4 ? (value + 1) / 2 : value;
            const int64_t have = std::min<int64_t>(bytes, end - p);
            if constexpr (kRle4) {
                const int64_t n = std::min<int64_t>({value, have * 2, room});
                const int64_t whole = n / 2;  // bytes whose two pixels both fit
                const int64_t blocks = (n + 7) & ~int64_t{7};
                if (blocks <= room && blocks / 2 <= end - p) {
                    // Whole blocks of 4 bytes, as for RLE8.
                    for (int64_t j = 0; j < whole + (n & 1); j += 4) {
                        StorePair(out + 2 * j, pairs[p[j]]);
                        StorePair(out + 2 * j + 2, pairs[p[j + 1]]);
                        StorePair(out + 2 * j + 4, pairs[p[j + 2]]);
                        StorePair(out + 2 * j + 6, pairs[p[j + 3]]);
                    }
                } else if (n & 1) {
                    if (n < room) {
                        // The odd byte's second pixel lands ahead of the run.
                        for (int64_t j = 0; j <= whole; ++j) StorePair(out + 2 * j, pairs[p[j]]);
                    } else {
                        for (int64_t j = 0; j < whole; ++j) StorePair(out + 2 * j, pairs[p[j]]);
                        out[n - 1] = lut[p[whole] >> 4];
                    }
                } else {
                    for (int64_t j = 0; j < whole; ++j) StorePair(out + 2 * j, pairs[p[j]]);
                }
                x += n;
            } else {
                const int64_t n = std::min<int64_t>(have, room);
                // Whole blocks of 8 when the row and the data have room: the
                // bytes read past the run are the next steps' (never past
                // end), the pixels stored past it lie ahead in the row.
                const int64_t blocks = (n + 7) & ~int64_t{7};
                int64_t i = 0;
                if (blocks <= room && blocks <= end - p) {
                    for (; i < n; i += 8) {
                        out[i] = lut[p[i]];
                        out[i + 1] = lut[p[i + 1]];
                        out[i + 2] = lut[p[i + 2]];
                        out[i + 3] = lut[p[i + 3]];
                        out[i + 4] = lut[p[i + 4]];
                        out[i + 5] = lut[p[i + 5]];
                        out[i + 6] = lut[p[i + 6]];
                        out[i + 7] = lut[p[i + 7]];
                    }
                } else {
                    for (; i < n; ++i) out[i] = lut[p[i]];
                }
                x += n;
            }
            if (have < bytes) goto finish;
            p += bytes;
            // Runs are padded to a 16-bit boundary; a missing pad byte just
            // ends the data.
            if ((bytes & 1) && p < end) ++p;
            break;
        }
        }
    }
finish:
    std::fill(row + x, row + width, zero);
    std::fill(pixels, row, zero);  // the rows above
}

// Memory for a bitmap whose every pixel is about to be written. A large one
// goes in 2 MB pages where the system gives them on request: in 4 KB pages a
// 4000 x 3000 bitmap costs some 12 000 page faults, which take longer than
// filling it. The block is freed with std::free like any other.
uint32_t* AllocateForWriting(size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr size_t LARGE_PAGE = size_t{2} << 20;
    if (bytes >= 4 * LARGE_PAGE && bytes <= SIZE_MAX - LARGE_PAGE) {
        const size_t rounded = (bytes + LARGE_PAGE - 1) / LARGE_PAGE * LARGE_PAGE;
        if (void* p = std::aligned_alloc(LARGE_PAGE, rounded)) {
            madvise(p, rounded, MADV_HUGEPAGE);  // only a hint: refused, it changes nothing
            return static_cast<uint32_t*>(p);
        }
    }
#endif
    return static_cast<uint32_t*>(std::malloc(bytes));
}

}  // namespace

HBITMAP NewDeviceBitmap(int64_t width, int64_t height, bool cleared) {
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return 0;
    const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (pixelCount > SIZE_MAX / sizeof(uint32_t)) return 0;
    const uint64_t bytes = pixelCount * sizeof(uint32_t);
    if (!detail::ReserveBytes(bytes)) return 0;
    auto* pixels = cleared ? static_cast<uint32_t*>(std::calloc(static_cast<size_t>(pixelCount), sizeof(uint32_t)))
                           : AllocateForWriting(static_cast<size_t>(bytes));
    if (!pixels) {
        detail::ReturnBytes(bytes);
        return 0;
    }
    // A refused handle comes last, as a full object table would: the
    // memory taken for the pixels must go back.
    HBITMAP handle = detail::TakeGdiFault() ? 0 : NewObject(ObjectKind::Bitmap);
    if (handle == 0) {
        std::free(pixels);
        detail::ReturnBytes(bytes);
        return 0;
    }
    BitmapState& bm = FindObject(handle, ObjectKind::Bitmap)->bitmap;
    bm = BitmapState{pixels, static_cast<int>(width), static_cast<int>(height), bytes, nullptr};
    detail::CountGdiObjects(1);
    return handle;
}

namespace {

bool SupportedFormat(const BITMAPINFOHEADER& h, const BITMAPINFO* info) {
    switch (h.biCompression) {
    case BI_RGB:
        return h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 16 ||
               h.biBitCount == 24 || h.biBitCount == 32;
    case BI_BITFIELDS: {
        DWORD masks[3];
        return ReadMasks(info, masks) && DibMasksUsable(masks, h.biBitCount);
    }
    case BI_RLE8:
        return h.biBitCount == 8 && h.biHeight > 0;
    case BI_RLE4:
        return h.biBitCount == 4 && h.biHeight > 0;
    default:
        return false;
    }
}

// The rows of a picture stored either way up; 2^31 for a height of INT32_MIN,
// which no BITMAP can hold.
int64_t RowCount(const BITMAPINFOHEADER& h) {
    return h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
}

}  // namespace

// A bitmap's rows still to be converted, with everything they are converted
// with: the picture's header, colours and masks as they were when the bitmap
// was made, and the caller's bits, which stay where they are.
struct DeferredRows {
    RgbPicture picture;
    RowConversion conversion;
    uint32_t lut[256];
    uint64_t pairs[256];
    FieldLayout layout;
    DibRowTables tables;
    // One a row, the data's order: the columns converted, from..to - 1
    // (both multiples of 8 or the width, so that each starts a byte).
    struct Span {
        int64_t from = 0;
        int64_t to = 0;
        bool operator==(const Span&) const = default;
    };
    std::vector<Span> converted;
    int64_t left = 0;  // rows not wholly converted yet

    DeferredRows() { deferredBitmaps.push_back(this); }
    ~DeferredRows() { Forget(); }
    DeferredRows(const DeferredRows&) = delete;
    DeferredRows& operator=(const DeferredRows&) = delete;

    void Forget() { std::erase(deferredBitmaps, this); }

    // Columns x0..x1 - 1 of rows first..end - 1 of the data, what of them
    // is not converted yet: runs of rows converted alike take the same
    // columns together. A row's converted columns stay one span, so what
    // lies between the old span and the new columns is converted too.
    void Convert(int64_t first, int64_t end, int64_t x0, int64_t x1) {
        const int64_t width = picture.width;
        x0 = x0 / 8 * 8;
        x1 = std::min(width, (x1 + 7) / 8 * 8);
        if (x0 >= x1) return;
        for (int64_t r = first; r < end && left > 0;) {
            const Span had = converted[r];
            if (had.from <= x0 && x1 <= had.to) {
                ++r;
                continue;
            }
            int64_t runEnd = r + 1;
            while (runEnd < end && converted[runEnd] == had) ++runEnd;
            Span now = had.from < had.to ? Span{std::min(had.from, x0), std::max(had.to, x1)} : Span{x0, x1};
            if (had.from < had.to) {
                Band(r, runEnd, now.from, had.from);
                Band(r, runEnd, had.to, now.to);
            } else {
                Band(r, runEnd, now.from, now.to);
            }
            std::fill(converted.begin() + r, converted.begin() + runEnd, now);
            if (now.from == 0 && now.to == width) left -= runEnd - r;
            r = runEnd;
        }
        if (left == 0) Forget();  // the caller's bits are no longer needed
    }

    void Band(int64_t first, int64_t end, int64_t x0, int64_t x1) {
        if (x0 >= x1) return;
        lastConversionThreads =
            ConvertRgbBand(picture, conversion, first, end, BandThreads(x1 - x0, first, end), x0, x1);
    }
};

void ConvertRowsNow(BitmapState& bitmap, int64_t top, int64_t bottom, int64_t left, int64_t right) {
    DeferredRows* d = bitmap.deferred.get();
    if (!d) return;
    const int64_t height = d->picture.height;
    top = std::clamp<int64_t>(top, 0, height);
    bottom = std::clamp<int64_t>(bottom, top, height);
    left = std::clamp<int64_t>(left, 0, d->picture.width);
    right = std::clamp<int64_t>(right, left, d->picture.width);
    if (d->picture.topDown)
        d->Convert(top, bottom, left, right);
    else
        d->Convert(height - bottom, height - top, left, right);
    if (d->left == 0) bitmap.deferred.reset();
}

}  // namespace platform::gdi

void platform::detail::DibBlockGoing(const uint8_t* begin, const uint8_t* end) {
    if (gdi::deferredBitmaps.empty()) return;
    // Convert changes the list; each bitmap leaves it when done.
    std::vector<gdi::DeferredRows*> from;
    for (gdi::DeferredRows* d : gdi::deferredBitmaps)
        if (d->picture.src >= begin && d->picture.src < end) from.push_back(d);
    for (gdi::DeferredRows* d : from) d->Convert(0, d->picture.height, 0, d->picture.width);
}

using namespace platform;
using namespace platform::gdi;

bool platform::DibMasksUsable(const DWORD masks[3], int bitCount) {
    if (bitCount != 16 && bitCount != 32) return false;
    DWORD seen = 0;
    for (int c = 0; c < 3; ++c) {
        const DWORD m = masks[c];
        if (m == 0 || (m & seen) != 0) return false;
        if (bitCount < 32 && (m >> bitCount) != 0) return false;
        const DWORD run = m >> std::countr_zero(m);
        if ((run & (run + 1)) != 0) return false;  // a gap between set bits
        seen |= m;
    }
    return true;
}

void platform::SetDibConversion(DibKernels kernels, bool threads) {
    conversionChosen = true;
    chosenKernels = std::min(kernels, WidestDibKernels());
    threadsAllowed = threads;
}

void platform::SetDibThreadSizes(uint64_t fromPixels, uint64_t perThread) {
    const bool defaults = fromPixels == 0 || perThread == 0;
    threadedPixels = defaults ? DIB_THREADED_PIXELS : fromPixels;
    pixelsPerThread = defaults ? DIB_PIXELS_PER_THREAD : perThread;
}

int platform::LastDibConversionThreads() { return lastConversionThreads; }

bool platform::DibConvertible(const BITMAPINFOHEADER* header, const BITMAPINFO* info) {
    if (!header || header->biSize != INFO_HEADER_SIZE || !SupportedFormat(*header, info)) return false;
    if (header->biWidth <= 0 || header->biHeight == 0) return false;
    const int64_t height = RowCount(*header);
    if (height > INT32_MAX) return false;  // a BITMAP's height is an int
    const uint64_t pixelCount = static_cast<uint64_t>(header->biWidth) * static_cast<uint64_t>(height);
    if (pixelCount > SIZE_MAX / sizeof(uint32_t)) return false;
    const uint64_t bytes = pixelCount * sizeof(uint32_t);
    const MemoryLimits limits = GetMemoryLimits();
    return bytes <= limits.maxBlock && bytes <= limits.maxTotal;
}

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD initFlags, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
    struct Marks {
        Marks() { MarkStage("convert"); }
        ~Marks() { MarkStage("converted"); }
    } marks;
    if (!FindDc(dc) || usage != DIB_RGB_COLORS || !DibConvertible(header, info)) return 0;

    const int64_t width = header->biWidth;
    const bool topDown = header->biHeight < 0;
    const int64_t height = RowCount(*header);

    // With CBM_INIT every pixel is written below, so the memory need not be
    // cleared first; without it the bitmap is black.
    const bool init = (initFlags & CBM_INIT) != 0;
    HBITMAP handle = NewDeviceBitmap(width, height, !init);
    if (handle == 0) return 0;
    uint32_t* pixels = FindBitmap(handle)->pixels;
    if (!init) return handle;

    uint32_t lut[256];
    BuildColorLookup(*header, info, lut);
    uint64_t pairs[256];
    if (header->biBitCount == 4) BuildPairLookup(lut, pairs);
    const auto* src = static_cast<const uint8_t*>(bits);
    const int bitCount = header->biBitCount;

    // The masks the BI_RGB loops stand for take those loops; any others go
    // through the tables.
    FieldLayout layout;
    const FieldLayout* fields = nullptr;
    if (header->biCompression == BI_BITFIELDS) {
        DWORD masks[3] = {};
        ReadMasks(info, masks);
        const bool plain = std::equal(masks, masks + 3, bitCount == 16 ? RGB555_MASKS : RGB888_MASKS);
        if (!plain) {
            for (int c = 0; c < 3; ++c) SetUpField(layout, c, masks[c]);
            fields = &layout;
        }
    }

    if ((header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS) && (initFlags & CBM_DEFERRED)) {
        auto d = std::make_shared<DeferredRows>();
        d->picture.src = src;
        d->picture.rowSize = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
        d->picture.available = AvailableBytes(src, d->picture.rowSize * static_cast<uint64_t>(height));
        d->picture.pixels = pixels;
        d->picture.width = width;
        d->picture.height = height;
        d->picture.topDown = topDown;
        std::copy(lut, lut + 256, d->lut);
        if (bitCount == 4) std::copy(pairs, pairs + 256, d->pairs);
        d->conversion.bits = bitCount;
        d->conversion.lut = d->lut;
        d->conversion.pairs = d->pairs;
        if (fields) {
            d->layout = layout;
            d->conversion.fields = &d->layout;
        }
        d->conversion.kernel = fields ? nullptr : FindDibRowKernel(bitCount, KernelsInUse());
        if (d->conversion.kernel) {
            PrepareDibRowTables(bitCount, d->lut, d->tables);
            d->conversion.tables = &d->tables;
        }
        d->converted.assign(static_cast<size_t>(height), DeferredRows::Span{});
        d->left = height;
        FindBitmap(handle)->deferred = std::move(d);
        return handle;
    }

    if (header->biCompression == BI_RGB || header->biCompression == BI_BITFIELDS) {
        RgbPicture picture;
        picture.src = src;
        picture.rowSize = (static_cast<uint64_t>(width) * bitCount + 31) / 32 * 4;
        picture.available = AvailableBytes(src, picture.rowSize * static_cast<uint64_t>(height));
        picture.pixels = pixels;
        picture.width = width;
        picture.height = height;
        picture.topDown = topDown;
        RowConversion conversion;
        conversion.bits = bitCount;
        conversion.lut = lut;
        conversion.pairs = pairs;
        conversion.fields = fields;
        conversion.kernel = fields ? nullptr : FindDibRowKernel(bitCount, KernelsInUse());
        // Filled in only for a kernel, and only for its depth: the 1-bit
        // table alone is 8 KB.
        DibRowTables tables;
        if (conversion.kernel) {
            PrepareDibRowTables(bitCount, lut, tables);
            conversion.tables = &tables;
        }
        lastConversionThreads =
            ConvertRgbBand(picture, conversion, 0, height, BandThreads(width, 0, height), 0, width);
        return handle;
    }

    const uint8_t* end = src + AvailableBytes(src, header->biSizeImage);
    if (header->biCompression == BI_RLE4)
        DecodeRle<true>(src, end, lut, pairs, pixels, width, height);
    else
        DecodeRle<false>(src, end, lut, pairs, pixels, width, height);
    return handle;
}
