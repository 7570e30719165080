// SPDX-License-Identifier: MIT
// PCX files: the header, the picture geometry, the choice of colour table
// and the DIB set-up, then the decoder (pcx_decode.cpp) and the load's last
// steps. The file as read here:
//
//   offset  size  field
//   0       1     manufacturer (10)
//   1       1     version (5: a palette trailer may end the file)
//   2       1     encoding (0: lines as stored; any other value: run-length)
//   3       1     bits per pixel, per plane
//   4       8     xMin, yMin, xMax, yMax (signed 16, inclusive)
//   12      4     resolutions (not read)
//   16      48    16 header colours, red, green, blue
//   64      1     reserved
//   65      1     planes
//   66      2     bytes per line, per plane (signed 16)
//   68      60    palette information, screen size, filler (not read)
//   128     ...   the data, up to the end or to the trailer
//   end-769 769   trailer of version 5: 12, then 256 colours red, green, blue
#include <algorithm>
#include <cstring>

#include "dib/dib.h"
#include "dib/load.h"
#include "pcx/pcx.h"
#include "pcx/pcx_internal.h"
#include "platform/byte_order.h"

namespace {

constexpr int SEEK_FROM_START = 0;
constexpr int SEEK_FROM_END = 2;

// The built-in 16 colours, blue, green, red.
constexpr uint8_t pcxDefaultColors[PCX_HEADER_COLORS][3] = {
    {0, 0, 0},       {0, 0, 255},    {0, 255, 0},    {0, 255, 255},
    {255, 0, 0},     {255, 0, 255},  {255, 255, 0},  {255, 255, 255},
    {85, 85, 255},   {85, 85, 85},   {0, 170, 0},    {170, 0, 0},
    {85, 255, 255},  {255, 85, 255}, {255, 255, 85}, {255, 255, 255},
};

// The header's 16-bit fields are signed.
int16_t Get16(const uint8_t* p) { return static_cast<int16_t>(ReadLe16(p)); }

void ParseHeader(const uint8_t* raw, PcxHeaderFields* h) {
    h->manufacturer = raw[0];
    h->version = raw[1];
    h->encoding = raw[2];
    h->bitsPerPixel = raw[3];
    h->xMin = Get16(raw + 4);
    h->yMin = Get16(raw + 6);
    h->xMax = Get16(raw + 8);
    h->yMax = Get16(raw + 10);
    std::memcpy(h->headerColors, raw + 16, sizeof h->headerColors);
    h->planes = raw[65];
    h->bytesPerLine = Get16(raw + 66);
}

// Reads the version-5 trailer into trailer; true when all of it came and it
// begins with the marker. A 16-colour file whose byte 769 from the end
// happens to be 12 is taken as well: nothing else tells them apart.
bool ReadTrailer(HFILE file, uint8_t (&trailer)[PCX_TRAILER_SIZE]) {
    if (_llseek(file, -PCX_TRAILER_SIZE, SEEK_FROM_END) == HFILE_ERROR) return false;
    return _lread(file, trailer, PCX_TRAILER_SIZE) == static_cast<UINT>(PCX_TRAILER_SIZE) &&
           trailer[0] == PCX_TRAILER_MARKER;
}

// Versions 0 and 3 were written by programs that kept no palette in the
// header, and files marked 1 come from the same programs: their 16 header
// colours are whatever the encoder left there.
bool HeaderColorsAreUnset(uint8_t version) {
    constexpr uint8_t PCX_VERSION_FIRST = 0;
    constexpr uint8_t PCX_VERSION_FIRST_REVISED = 1;
    constexpr uint8_t PCX_VERSION_WITHOUT_PALETTE = 3;
    return version == PCX_VERSION_FIRST || version == PCX_VERSION_FIRST_REVISED ||
           version == PCX_VERSION_WITHOUT_PALETTE;
}

bool AllBlack(const RGBQUAD* table, int n) {
    for (int k = 0; k < n; ++k)
        if (table[k].rgbRed || table[k].rgbGreen || table[k].rgbBlue) return false;
    return true;
}

// The colour table behind the DIB header: n entries from source (red, green,
// blue triples), then the built-in colours where the header's are not to be
// trusted. A trailer's 256 colours are always kept.
void FillColorTable(const PcxLoad& load, RGBQUAD* table, int n, const uint8_t* source) {
    for (int k = 0; k < n; ++k)
        table[k] = RGBQUAD{source[3 * k + 2], source[3 * k + 1], source[3 * k], 0};
    if (load.geometry.kind == PcxKind::Mono) {
        // Monochrome files commonly carry two equal (black) header colours,
        // and some an empty trailer behind them; they mean black on white,
        // not the built-in black and red, nor a picture all black.
        if (std::memcmp(&table[0], &table[1], sizeof table[0]) == 0) {
            table[0] = RGBQUAD{0, 0, 0, 0};
            table[1] = RGBQUAD{255, 255, 255, 0};
        }
        return;
    }
    if (n > PCX_HEADER_COLORS) return;
    if (HeaderColorsAreUnset(load.header.version) || AllBlack(table, n)) {
        for (int k = 0; k < n; ++k)
            table[k] = RGBQUAD{pcxDefaultColors[k][0], pcxDefaultColors[k][1], pcxDefaultColors[k][2], 0};
    }
}

BITMAPINFOHEADER DibHeader(const PcxGeometry& g, int n) {
    return MakeInfoHeader(g.dibWidth, g.height, g.dibBits, g.imageBytes, static_cast<DWORD>(n));
}

}  // namespace

bool PcxWorkOutGeometry(LoadContext& context, const PcxHeaderFields& h, PcxGeometry* g) {
    int32_t width = int32_t{h.xMax} - h.xMin + 1;
    int32_t height = int32_t{h.yMax} - h.yMin + 1;
    if (width < 1 || height < 1 || width > PCX_MAX_DIMENSION || height > PCX_MAX_DIMENSION) return false;

    // Only these are decoded; any other bit and plane count (3 bits, 2 planes,
    // 4 planes of 8 bits, a 0) is refused.
    if (h.planes == 1 && h.bitsPerPixel == 8) {
        g->kind = PcxKind::Packed;
        g->dibBits = 8;
    } else if ((h.planes == 3 || h.planes == 4) && h.bitsPerPixel == 1) {
        g->kind = PcxKind::Planar;
        g->dibBits = 4;
    } else if (h.planes == 1 && h.bitsPerPixel == 1) {
        g->kind = PcxKind::Mono;
        g->dibBits = 1;
    } else if (h.planes == 1 && (h.bitsPerPixel == 2 || h.bitsPerPixel == 4)) {
        // A DIB has no 2-bit pixels: those of the four-colour pictures widen
        // to nibbles, and index the first four colours.
        g->kind = PcxKind::Nibbles;
        g->dibBits = 4;
    } else if (h.planes == 3 && h.bitsPerPixel == 8) {
        g->kind = PcxKind::Rgb;
        g->dibBits = 24;
    } else {
        return false;
    }
    g->dataBits = h.bitsPerPixel;
    g->width = width;
    g->height = height;
    g->dibWidth = h.planes == 1 ? (width + 3) & ~3 : width;

    // Encoders fill plane lines to an even length, or further, and some write
    // odd one-plane lines without the fill byte; bytesPerLine says which.
    // Whenever it covers the pixels, lines are that long and the bytes beyond
    // the window are dropped. A smaller one belongs to a damaged file.
    const int32_t bytesPerLine = h.bytesPerLine;
    const int32_t pixelBytes = (width * h.bitsPerPixel + 7) / 8;
    const bool lineCovers = bytesPerLine >= pixelBytes;
    g->keepBytes = pixelBytes;
    switch (g->kind) {
    case PcxKind::Packed:
        g->planeBytes = lineCovers ? bytesPerLine : width + (width & 1);
        g->lineBytes = g->planeBytes;
        break;
    case PcxKind::Planar:
        // A damaged file keeps lines of planes x bytesPerLine split into
        // plane lines of pixelBytes (none at all for a bytesPerLine of 0 or
        // less).
        g->planeBytes = lineCovers ? bytesPerLine : pixelBytes;
        g->lineBytes = h.planes * bytesPerLine;
        break;
    case PcxKind::Mono:
    case PcxKind::Nibbles:
    case PcxKind::Rgb:
        // A short bytesPerLine is taken as the pixels' own length: lines then
        // hold whole pixels, however few bytes the header claims.
        g->planeBytes = std::max(bytesPerLine, pixelBytes);
        g->lineBytes = h.planes * g->planeBytes;
        break;
    }
    if (DibImageSize(g->dibWidth, height, g->dibBits, &g->rowBytes, &g->imageBytes)) return true;
    // A picture, but one too large to hold: as a block refused would be.
    NoteLoadFailure(context, LoadFailure::OutOfMemory);
    return false;
}

LoadResult LoadPcx(LoadContext& context) {
    ReleaseCurrentImage(*context.image);
    PcxLoad load;
    FileReaderRecord& input = load.PcxInput;
    if (!OpenFileReader(context, &input)) return LoadResult::NoPicture;
    const HFILE file = input.file;
    // Every way out below closes the reader.
    auto noPicture = [&input] {
        CloseFileReader(&input);
        return LoadResult::NoPicture;
    };

    uint8_t raw[PCX_HEADER_SIZE];
    _llseek(file, 0, SEEK_FROM_START);
    if (_lread(file, raw, PCX_HEADER_SIZE) != static_cast<UINT>(PCX_HEADER_SIZE)) {
        NoteLoadFailure(context, LoadFailure::CutShort);
        return noPicture();
    }
    ParseHeader(raw, &load.header);
    if (load.header.manufacturer != PCX_MANUFACTURER || !PcxWorkOutGeometry(context, load.header, &load.geometry))
        return noPicture();

    int n = load.geometry.kind == PcxKind::Mono ? 2 : PCX_HEADER_COLORS;
    const uint8_t* source = load.header.headerColors;
    uint8_t trailer[PCX_TRAILER_SIZE];
    if (load.header.version == PCX_VERSION_WITH_TRAILER && ReadTrailer(file, trailer)) {
        n = PCX_TRAILER_COLORS;
        source = trailer + 1;
    }
    RGBQUAD colors[PCX_TRAILER_COLORS];
    FillColorTable(load, colors, n, source);

    uint8_t* pixels = nullptr;
    if (StartPackedDib(context, DibHeader(load.geometry, n), colors, static_cast<uint16_t>(n), true, &pixels) !=
        DibStart::Ready)
        return noPicture();
    load.pixels = PcxPixelArea{pixels, load.geometry.rowBytes, load.geometry.height};

    // Whatever the trailer read did, the data begin behind the header, and the
    // empty buffer makes the first read fill it from there.
    _llseek(file, PCX_HEADER_SIZE, SEEK_FROM_START);
    DecodePcxData(load);

    CloseFileReader(&input);
    FinishPackedDib(context);
    return LoadResult::Shown;
}
