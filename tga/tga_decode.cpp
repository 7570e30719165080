// TGA pixel data into the 24-bit packed DIB: raw pixels or run-length
// packets, each file row placed at the DIB row that origin and interleave
// call for, one pending message handled after every row.
//
// Packets (types 9, 10, 11): one header byte, then
//   1ccccccc v        a run: c + 1 pixels of the one value v
//   0ccccccc v0..vc   raw: c + 1 values
// Packets run on across row ends.
#include "shell/shell.h"
#include "tga/tga_internal.h"

uint16_t tgaPacketRemaining = 0;
int16_t tgaPacketIsRun = 0;
TgaPixel tgaLastPixel;

namespace {

constexpr int32_t TGA_DIB_PIXEL_BYTES = 3;

// Colour of a mapped index. An index the table has no entry for shows black,
// so the read stays inside the table.
TgaColor TgaMappedColor(uint16_t index) {
    if (!tgaColorTable || index >= tgaColorTableEntries) return TgaColor{};
    const uint8_t* entry = tgaColorTable + static_cast<uint32_t>(TGA_DIB_PIXEL_BYTES) * index;
    return TgaColor{entry[2], entry[1], entry[0]};
}

// The one place pixels leave the decoder: the start of DIB row r, or null
// when that row would not lie inside the pixel area. The caller writes at
// most paddedWidth pixels from there.
uint8_t* TgaRowStart(uint8_t* bits, uint32_t bitsSize, int32_t paddedWidth, int32_t r) {
    const uint64_t rowBytes = static_cast<uint64_t>(TGA_DIB_PIXEL_BYTES) * static_cast<uint64_t>(paddedWidth);
    if (r < 0 || (static_cast<uint64_t>(r) + 1) * rowBytes > bitsSize) return nullptr;
    return bits + rowBytes * static_cast<uint64_t>(r);
}

}  // namespace

int32_t TgaLineOfRow(int32_t y, int32_t height, TgaInterleave interleave) {
    switch (interleave) {
    case TgaInterleave::TwoWay: {
        const int32_t evenLines = (height + 1) / 2;
        return y < evenLines ? 2 * y : 2 * (y - evenLines) + 1;
    }
    case TgaInterleave::FourWay: {
        // Pass p holds lines p, p + 4, ...; the rows before it are the lines
        // of the passes before.
        int32_t passStart = 0;
        for (int32_t p = 0; p < 4; ++p) {
            const int32_t passLines = p < height ? (height - p + 3) / 4 : 0;
            if (y < passStart + passLines) return p + 4 * (y - passStart);
            passStart += passLines;
        }
        return y;
    }
    case TgaInterleave::None:
    default:
        return y;
    }
}

int16_t ReadTgaPixel(std::FILE* stream, uint8_t depth, const TgaDecodeMode& mode, TgaColor* color) {
    bool readValue = true;
    if (mode.runLength) {
        if (tgaPacketRemaining == 0) {
            // A header lost to the end of the file reads as 0: a raw packet of
            // one pixel, whose value is missing too.
            uint8_t packet = 0;
            TgaReadBytes(stream, &packet, 1);
            tgaPacketIsRun = (packet & TGA_PACKET_IS_RUN) ? 1 : 0;
            tgaPacketRemaining = packet & TGA_PACKET_COUNT;
        } else {
            --tgaPacketRemaining;
            readValue = !tgaPacketIsRun;
        }
    }
    if (readValue) {
        const size_t n = TgaValueBytes(depth);
        if (n == 0) return 1;
        uint8_t value[4];
        if (TgaReadBytes(stream, value, n) == n) {
            tgaLastPixel.color = TgaColorOfValue(value, depth);
            tgaLastPixel.index = n <= 2 ? static_cast<uint16_t>(value[0] | (n == 2 ? value[1] << 8 : 0)) : 0;
            tgaLastPixel.inFile = true;
        } else {
            // Pixels the file does not hold are black, mapped or not.
            tgaLastPixel = TgaPixel{};
        }
    }
    if (!tgaLastPixel.inFile)
        *color = TgaColor{};
    else if (mode.mapped)
        *color = TgaMappedColor(tgaLastPixel.index);
    else
        *color = tgaLastPixel.color;
    return 0;
}

int16_t DecodeTgaImage(std::FILE* stream, uint8_t* bits, uint32_t bitsSize, const TgaHeader& header,
                       int32_t height, int32_t paddedWidth) {
    // Sizes that have no colour are refused along with the types, before a
    // byte is read: such a file could neither show its pixels nor keep its
    // place in the stream. A map without entries reads nothing, whatever its
    // entry size.
    if (!TgaTypeIsDecoded(header.imageType) || !TgaDepthIsDecoded(header.pixelDepth)) return 1;
    if (header.colorMapType != 0 && header.colorMapLength > 0 && !TgaDepthIsDecoded(header.entryBits)) return 1;

    tgaPacketRemaining = 0;
    tgaPacketIsRun = 0;
    tgaLastPixel = TgaPixel{};
    TgaDecodeMode mode;
    if (PrepareTgaDecode(stream, header, &mode) != 0) return -1;

    const bool originTop = (header.descriptor & TGA_ORIGIN_TOP) != 0;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t line = TgaLineOfRow(y, height, mode.interleave);
        const int32_t r = originTop ? height - 1 - line : line;
        uint8_t* out = TgaRowStart(bits, bitsSize, paddedWidth, r);
        // Once the file has ended, the rest of the picture is black, as the
        // zero-filled DIB already is, unless a run read before the end is
        // still open: such rows need not be read pixel by pixel.
        const bool restIsBlack = std::feof(stream) && !(tgaPacketIsRun && tgaPacketRemaining > 0);
        // Rows are filled from the left whatever descriptor bit 4 says.
        for (int32_t x = 0; x < header.width && !restIsBlack; ++x) {
            TgaColor c;
            ReadTgaPixel(stream, header.pixelDepth, mode, &c);
            if (out) {
                out[0] = c.blue;
                out[1] = c.green;
                out[2] = c.red;
                out += TGA_DIB_PIXEL_BYTES;
            }
        }
        if (PumpPendingMessage()) break;
    }
    ReleaseTgaColorTable();
    return 0;
}
