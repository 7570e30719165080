// PCX files, second half of the load: the run-length data into the pixel
// area of the packed DIB, then the finish.
//
// Each step of the data is one byte b. With its two top bits set, b's low six
// bits are a count (0..63) and the next byte is the value, taken unchanged
// even when it looks like a count; otherwise b is one data byte. Runs take no
// notice of lines. The data hold H lines of S bytes, top line first; a line
// is split into plane lines, plane 0 first.
#include <algorithm>
#include <cstring>

#include "dib/dib.h"
#include "pcx/pcx_internal.h"
#include "shell/shell.h"

uint8_t pcxLineBuffer[PCX_MAX_DIMENSION];

namespace {

// Walks the data in pieces of one run that stay within one plane line and
// hands each piece to store(line, plane, column, length, value); store
// returns false to end the decoding. Ends at the end of the picture (bytes of
// a run beyond it are not handed on) or at the end of the data.
template <typename Store>
void PcxWalkRuns(Store&& store) {
    const PcxGeometry& g = pcxGeometry;
    const int64_t target = int64_t{g.height} * g.lineBytes;
    int64_t done = 0;
    int32_t line = 0, position = 0, plane = 0, column = 0;  // place of the next data byte
    uint8_t value;
    int16_t count;
    while (done < target) {
        if (PcxReadRun(&value, &count) != 0) return;
        int64_t take = std::min<int64_t>(count, target - done);
        while (take > 0) {
            if (position == g.lineBytes) {
                position = plane = column = 0;
                ++line;
            } else if (column == g.planeBytes) {
                column = 0;
                ++plane;
            }
            auto piece = static_cast<int32_t>(
                std::min<int64_t>({take, g.lineBytes - position, g.planeBytes - column}));
            if (!store(line, plane, column, piece, value)) return;
            position += piece;
            column += piece;
            take -= piece;
        }
        done += count;
    }
}

// Bytes [column, column + length) clipped to the plane line's pixel bytes;
// the count that is left, 0 when the piece lies wholly beyond them.
int32_t KeptPart(int32_t column, int32_t length) {
    return column < pcxGeometry.keepBytes ? std::min(length, pcxGeometry.keepBytes - column) : 0;
}

}  // namespace

int16_t PcxRefillBuffer() {
    UINT got = _lread(PcxInput.file, PcxInput.buffer, PCX_READ_BUFFER_SIZE);
    readBufferLeft = got == static_cast<UINT>(HFILE_ERROR) ? 0 : static_cast<uint16_t>(got);
    PcxInput.readPos = 0;
    return static_cast<int16_t>(readBufferLeft != 0);
}

int16_t PcxReadRun(uint8_t* value, int16_t* count) {
    *count = 1;
    int16_t b = PcxReadByte();
    if (b == -1) return -1;
    if ((b & PCX_RUN_FLAGS) == PCX_RUN_FLAGS) {
        *count = static_cast<int16_t>(b & PCX_RUN_COUNT_MASK);
        b = PcxReadByte();
        if (b == -1) return -1;
    }
    *value = static_cast<uint8_t>(b);
    return 0;
}

uint8_t* PcxRowSpan(int32_t line, uint32_t offset, uint32_t length) {
    const PcxPixelArea& area = pcxPixels;
    if (!area.pixels || line < 0 || line >= area.height) return nullptr;
    if (offset > area.rowBytes || length > area.rowBytes - offset) return nullptr;
    size_t row = static_cast<size_t>(area.height - 1 - line) * area.rowBytes;
    return area.pixels + row + offset;
}

// One plane of 8 bits: a line is gathered in pcxLineBuffer and goes into its
// row once its last pixel has come, so a line cut short leaves its row 0.
void DecodePcxPacked() {
    const int32_t width = pcxGeometry.width;
    PcxWalkRuns([width](int32_t line, int32_t, int32_t column, int32_t length, uint8_t value) {
        int32_t kept = KeptPart(column, length);
        if (kept == 0) return true;
        std::memset(pcxLineBuffer + column, value, static_cast<size_t>(kept));
        if (column + kept == width) {
            uint8_t* row = PcxRowSpan(line, 0, static_cast<uint32_t>(width));
            if (!row) return false;
            std::memcpy(row, pcxLineBuffer, static_cast<size_t>(width));
        }
        return true;
    });
}

// 3 or 4 planes of 1 bit: each data byte holds one plane's bit of 8 pixels,
// ORed straight into the four bytes of those pixels in the 4-bit row (left
// pixel in the high nibble). Plane p gives bit p of the pixel value.
void DecodePcxPlanar() {
    PcxWalkRuns([](int32_t line, int32_t plane, int32_t column, int32_t length, uint8_t value) {
        if (plane >= 4) return false;
        int32_t kept = KeptPart(column, length);
        if (kept == 0) return true;
        uint8_t bits[4];
        for (int m = 0; m < 4; ++m) {
            bits[m] = static_cast<uint8_t>((((value >> (7 - 2 * m)) & 1) << (plane + 4)) |
                                           (((value >> (6 - 2 * m)) & 1) << plane));
        }
        uint8_t* out = PcxRowSpan(line, 4u * static_cast<uint32_t>(column), 4u * static_cast<uint32_t>(kept));
        if (!out) return false;
        for (int32_t j = 0; j < kept; ++j, out += 4)
            for (int m = 0; m < 4; ++m) out[m] |= bits[m];
        return true;
    });
}

// One plane of 1 bit: the data bytes are the 1-bit row as it stands. Bits of
// the last byte beyond the window are dropped like any byte beyond it.
void DecodePcxMono() {
    const int32_t tailBits = pcxGeometry.width % 8;
    const auto tailMask = static_cast<uint8_t>(tailBits ? 0xFF << (8 - tailBits) : 0xFF);
    PcxWalkRuns([tailMask](int32_t line, int32_t, int32_t column, int32_t length, uint8_t value) {
        int32_t kept = KeptPart(column, length);
        if (kept == 0) return true;
        uint8_t* out = PcxRowSpan(line, static_cast<uint32_t>(column), static_cast<uint32_t>(kept));
        if (!out) return false;
        std::memset(out, value, static_cast<size_t>(kept));
        if (column + kept == pcxGeometry.keepBytes) out[kept - 1] &= tailMask;
        return true;
    });
}

// 3 planes of 8 bits, red, green and blue lines in turn, into the DIB's
// blue-green-red pixels.
void DecodePcxRgb() {
    PcxWalkRuns([](int32_t line, int32_t plane, int32_t column, int32_t length, uint8_t value) {
        int32_t kept = KeptPart(column, length);
        if (kept == 0) return true;
        uint8_t* out = PcxRowSpan(line, 3u * static_cast<uint32_t>(column), 3u * static_cast<uint32_t>(kept));
        if (!out) return false;
        out += 2 - plane;
        for (int32_t j = 0; j < kept; ++j, out += 3) *out = value;
        return true;
    });
}

int16_t PcxFinishLoad(HWND window) {
    PcxCloseFile();
    GlobalUnlock(CurrentImage.packedDib);
    pcxPixels = PcxPixelArea{};
    CurrentImage.imagePresent = 1;
    if (CurrentImage.packedDib && !CurrentImage.bitmapFailed) {
        CurrentImage.deviceBitmap = MakeDeviceBitmap(CurrentImage.packedDib, CurrentImage.palette);
        if (!CurrentImage.deviceBitmap) CurrentImage.bitmapFailed = 1;
    }
    FitWindowToImage(window);
    return 1;
}
