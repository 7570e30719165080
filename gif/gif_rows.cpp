// Rows of pixel values into the pixel area of the packed DIB, at 1, 4 or 8
// bits. The first row of the stream is the picture's top row, which a DIB
// keeps last: picture row y starts at byte (height - 1 - y) * bytesPerRow.
#include <cstring>

#include "gif/gif_internal.h"

uint8_t packKeepMask[8];
uint8_t packShift[8];

namespace {

// Byte offset of the start of picture row y from bits; 32-bit, since the
// pixel area may exceed 64 KB.
int32_t RowPixelAddress(int16_t y) {
    return static_cast<int32_t>(GifRaster.height - 1 - y) * GifRaster.strideInPixels;
}

// x and y are inside the picture.
void PackPixel(int32_t p, uint8_t value) {
    auto v = static_cast<uint8_t>(value % GifRaster.dibColors);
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
    int16_t columns = count < GifRaster.width ? count : GifRaster.width;
    int32_t start = RowPixelAddress(y);
    if (GifRaster.log2PixelsPerByte == 0) {
        if (columns > 0) std::memcpy(GifRaster.bits + start, pixels, static_cast<size_t>(columns));
    } else {
        for (int16_t x = 0; x < columns; ++x) PackPixel(start + x, pixels[x]);
    }
    return 1;
}

int16_t GifOutputRow(const uint8_t* row, int16_t count) {
    int16_t y = GifRaster.nextRow;
    // The count stops at the top of its range instead of wrapping round to
    // the picture's first rows: a stream with tens of thousands of rows too
    // many must not paint over the rows it gave first.
    if (GifRaster.nextRow < INT16_MAX) ++GifRaster.nextRow;
    return GifStoreRow(y, count, row);
}
