// SPDX-License-Identifier: MIT
// Rows of pixel values into the pixel area of the packed DIB, at 1, 4 or 8
// bits. The first row of the stream is the picture's top row, which a DIB
// keeps last: picture row y starts at byte (height - 1 - y) * bytesPerRow.
// An interlaced picture's rows come in four passes:
//
//   pass 0   rows 0, 8, 16 ...
//   pass 1   rows 4, 12, 20 ...
//   pass 2   rows 2, 6, 10 ...
//   pass 3   rows 1, 3, 5 ...
//
// a pass that has no row in a low picture is passed over.
#include <cstring>

#include "gif/gif_internal.h"
#include "platform/byte_order.h"

namespace {

constexpr int GIF_INTERLACE_PASSES = 4;
constexpr int16_t interlaceStart[GIF_INTERLACE_PASSES] = {0, 4, 2, 1};
constexpr int16_t interlaceStep[GIF_INTERLACE_PASSES] = {8, 8, 4, 2};

// The stream row that follows nextRow in the order the stream gives them;
// once there is none, streamHeight or more. Never wraps.
int32_t RowAfter(GifRasterRecord& raster, int32_t y) {
    int32_t step = raster.interlaced ? interlaceStep[raster.interlacePass] : 1;
    int32_t next = y + step;
    if (raster.interlaced) {
        while (next >= raster.streamHeight && raster.interlacePass < GIF_INTERLACE_PASSES - 1) {
            ++raster.interlacePass;
            next = interlaceStart[raster.interlacePass];
        }
    }
    return next < INT32_MAX / 2 ? next : INT32_MAX / 2;
}

// Byte offset of the start of picture row y from bits; 32-bit, since the
// pixel area may exceed 64 KB.
int32_t RowPixelAddress(const GifRasterRecord& raster, int32_t y) {
    return static_cast<int32_t>(raster.height - 1 - y) * raster.strideInPixels;
}

// Two values (their low 4 bits) into a byte, the first in the high nibble.
uint8_t PackTwo(const uint8_t* p) { return static_cast<uint8_t>((p[0] & 0x0F) << 4 | (p[1] & 0x0F)); }

// The low bits of eight values, the first lowest in a little-endian word,
// gathered by one product into its top byte, the first value on top: the
// product's terms are distinct powers of two, so nothing carries.
uint8_t PackEight(const uint8_t* p) {
    uint64_t eight;
    std::memcpy(&eight, p, sizeof eight);
    return static_cast<uint8_t>(((eight & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
}

// Values into bytes of 2 (4 bits) or 8 (1 bit) pixels each, the leftmost
// in the high bits; a value wraps to the depth.
void PackBytes(uint8_t* out, const uint8_t* pixels, int bytes, int16_t log2PixelsPerByte) {
    if (log2PixelsPerByte == 1) {
        for (int i = 0; i < bytes; ++i) out[i] = PackTwo(pixels + 2 * i);
    } else {
        for (int i = 0; i < bytes; ++i) out[i] = PackEight(pixels + 8 * i);
    }
}

bool RowIsInside(const GifRasterRecord& raster, int32_t y) { return raster.bits && y >= 0 && y < raster.height; }

}  // namespace

int16_t GifStoreRow(const GifRasterRecord& raster, int32_t y, int32_t count, const uint8_t* pixels) {
    if (!RowIsInside(raster, y)) return 0;
    // Only what the buffer holds is read, and only the row's own columns
    // are written.
    int columns = count < raster.width ? count : raster.width;
    if (columns <= 0) return 1;
    uint8_t* out = raster.bits + (RowPixelAddress(raster, y) >> raster.log2PixelsPerByte);
    const int16_t log2 = raster.log2PixelsPerByte;
    if (log2 == 0) {
        std::memcpy(out, pixels, static_cast<size_t>(columns));
        return 1;
    }
    int whole = columns >> log2;
    PackBytes(out, pixels, whole, log2);
    // A byte the row only begins is packed from a copy of its pixels, and
    // only their bits are stored: the others keep what they held.
    int rest = columns - (whole << log2);
    if (rest > 0) {
        uint8_t last[8] = {};
        std::memcpy(last, pixels + (whole << log2), static_cast<size_t>(rest));
        uint8_t packed;
        PackBytes(&packed, last, 1, log2);
        auto covered = static_cast<uint8_t>(0xFF00 >> (rest << (3 - log2)));
        out[whole] = static_cast<uint8_t>((out[whole] & ~covered) | (packed & covered));
    }
    return 1;
}

int16_t GifOutputRow(GifRasterRecord& raster, const uint8_t* row, int32_t count) {
    int32_t y = raster.nextRow;
    // The row stops at the top of its range instead of wrapping round to
    // the picture's first rows: rows too many must not paint over the rows
    // that came first.
    raster.nextRow = RowAfter(raster, y);
    if (y >= raster.streamHeight) return 0;
    // Rows below the picture's last are the stream's all the same: in an
    // interlaced image later passes bring rows that are kept.
    GifStoreRow(raster, y, count, row);
    // Nothing the stream holds after the last row can change the picture:
    // the decode ends there rather than reading on to the file's end.
    const int32_t last = raster.interlaced ? raster.streamHeight : raster.height;
    return raster.nextRow >= last ? GIF_PICTURE_COMPLETE : 1;
}
