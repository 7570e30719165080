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
#include <bit>
#include <cstring>

#include "gif/gif_internal.h"

uint8_t packKeepMask[8];
uint8_t packShift[8];

namespace {

constexpr int GIF_INTERLACE_PASSES = 4;
constexpr int16_t interlaceStart[GIF_INTERLACE_PASSES] = {0, 4, 2, 1};
constexpr int16_t interlaceStep[GIF_INTERLACE_PASSES] = {8, 8, 4, 2};

// The picture row that follows nextRow in the order the stream gives them;
// once there is none, height or more. Never wraps.
int16_t RowAfter(int16_t y) {
    int32_t step = GifRaster.interlaced ? interlaceStep[GifRaster.interlacePass] : 1;
    int32_t next = y + step;
    if (GifRaster.interlaced) {
        while (next >= GifRaster.height && GifRaster.interlacePass < GIF_INTERLACE_PASSES - 1) {
            ++GifRaster.interlacePass;
            next = interlaceStart[GifRaster.interlacePass];
        }
    }
    return static_cast<int16_t>(next < INT16_MAX ? next : INT16_MAX);
}

// Byte offset of the start of picture row y from bits; 32-bit, since the
// pixel area may exceed 64 KB.
int32_t RowPixelAddress(int16_t y) {
    return static_cast<int32_t>(GifRaster.height - 1 - y) * GifRaster.strideInPixels;
}

// x and y are inside the picture.
void PackPixel(int32_t p, uint8_t value) {
    // dibColors is 2, 16 or 256: the wrap is a mask.
    auto v = static_cast<uint8_t>(value & (GifRaster.dibColors - 1));
    if (GifRaster.log2PixelsPerByte == 0) {
        GifRaster.bits[p] = v;
        return;
    }
    uint16_t k = static_cast<uint16_t>(p) & GifRaster.pixelIndexMask;
    uint8_t& b = GifRaster.bits[p >> GifRaster.log2PixelsPerByte];
    b = static_cast<uint8_t>((b & packKeepMask[k]) | (v << packShift[k]));
}

bool RowIsInside(int16_t y) { return GifRaster.bits && y >= 0 && y < GifRaster.height; }

}  // namespace

void GifStorePixel(int16_t x, int16_t y, uint8_t value) {
    if (!RowIsInside(y) || x < 0 || x >= GifRaster.width) return;
    PackPixel(RowPixelAddress(y) + x, value);
}

int16_t GifStoreRow(int16_t y, int16_t count, const uint8_t* pixels) {
    if (!RowIsInside(y)) return 0;
    // Only what the buffer holds is read, and only the row's own columns
    // are written.
    int columns = count < GifRaster.width ? count : GifRaster.width;
    if (columns <= 0) return 1;
    uint8_t* out = GifRaster.bits + (RowPixelAddress(y) >> GifRaster.log2PixelsPerByte);
    if (GifRaster.log2PixelsPerByte == 0) {
        std::memcpy(out, pixels, static_cast<size_t>(columns));
        return 1;
    }
    // Whole bytes are packed in one go, a value wrapping by a mask (the
    // colour count is a power of two); a byte the row only begins is
    // stored pixel by pixel, so its other bits keep what they held.
    auto mask = static_cast<uint8_t>(GifRaster.dibColors - 1);
    int whole = columns >> GifRaster.log2PixelsPerByte;
    if (GifRaster.log2PixelsPerByte == 1) {
        for (int i = 0; i < whole; ++i)
            out[i] = static_cast<uint8_t>((pixels[2 * i] & mask) << 4 | (pixels[2 * i + 1] & mask));
    } else if constexpr (std::endian::native == std::endian::little) {
        // The low bits of eight values, the first lowest, gathered by one
        // product into its top byte, the first value on top: the product's
        // terms are distinct powers of two, so nothing carries.
        for (int i = 0; i < whole; ++i) {
            uint64_t eight;
            std::memcpy(&eight, pixels + 8 * i, sizeof eight);
            out[i] = static_cast<uint8_t>(((eight & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
        }
    } else {
        for (int i = 0; i < whole; ++i) {
            const uint8_t* p = pixels + 8 * i;
            out[i] = static_cast<uint8_t>((p[0] & 1) << 7 | (p[1] & 1) << 6 | (p[2] & 1) << 5 | (p[3] & 1) << 4 |
                                          (p[4] & 1) << 3 | (p[5] & 1) << 2 | (p[6] & 1) << 1 | (p[7] & 1));
        }
    }
    int32_t start = RowPixelAddress(y);
    for (int x = whole << GifRaster.log2PixelsPerByte; x < columns; ++x) PackPixel(start + x, pixels[x]);
    return 1;
}

int16_t GifOutputRow(const uint8_t* row, int16_t count) {
    int16_t y = GifRaster.nextRow;
    // The row stops at the top of its range instead of wrapping round to
    // the picture's first rows: rows too many must not paint over the rows
    // that came first.
    GifRaster.nextRow = RowAfter(y);
    if (!GifStoreRow(y, count, row)) return 0;
    // Nothing the stream holds after the last row can change the picture:
    // the decode ends there rather than reading on to the file's end.
    return GifRaster.nextRow >= GifRaster.height ? GIF_PICTURE_COMPLETE : 1;
}
