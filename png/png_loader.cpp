// SPDX-License-Identifier: MIT
// The PNG loader: libpng reads the file through the program's own file
// reader and writes its rows straight into the packed DIB, bottom row last.
//
// What each PNG becomes:
//   palette, 1..8 bits         8-bit DIB, the palette with tRNS alphas put over black
//   grey, 1..16 bits           8-bit DIB of 256 greys
//   grey + alpha, grey + tRNS  the same, the grey put over black
//   RGB, RGBA, RGB + tRNS      24-bit DIB, put over black
// 16-bit channels are scaled to 8 bits (after the alpha, when there is one). Gamma, colour profiles and every
// other ancillary chunk are not read: the picture shows its stored values.
//
// libpng reports a fatal error by a longjmp to the last setjmp. The two
// functions that call into libpng under a setjmp (PngReadHeader and
// PngReadRows) are written as C: they hold nothing that has a destructor,
// and everything they change lives in the load's record, so that a jump out
// of libpng leaves nothing behind and the record says how far the load got.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "dib/dib.h"
#include "dib/load.h"
#include "png/png.h"

namespace {

constexpr uint16_t PNG_DIB_COLORS = GREY_TABLE_ENTRIES;  // every 8-bit DIB has a full table
constexpr WORD PNG_DIB_GREY_BITS = 8;
constexpr WORD PNG_DIB_TRUE_COLOR_BITS = 24;
// libpng reads the pixel data in pieces of this many bytes; a piece the file
// ends inside is lost, so a cut file loses at most this much of its end.
constexpr size_t PNG_IDAT_PIECE = 1024;
// Ancillary chunks are skipped unread, so this caps only what libpng would
// still take into memory for one chunk.
constexpr png_alloc_size_t PNG_CHUNK_BYTES_MAX = 8u << 20;

// The ancillary chunks libpng knows and would otherwise read: none of them
// changes the pixels this loader shows.
constexpr png_byte PNG_SKIPPED_CHUNKS[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
                                          "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
constexpr int PNG_SKIPPED_CHUNK_COUNT = sizeof PNG_SKIPPED_CHUNKS / 5;

// One load: the file, libpng's two structures, what the header said and the
// DIB the rows go into.
struct PngLoadRecord {
    LoadContext* context = nullptr;  // the load this record's rows are for
    FileReaderRecord reader;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_uint_32 width = 0;  // 1..2^31-1, as IHDR gives it
    png_uint_32 height = 0;
    bool interlaced = false;    // Adam7: seven passes of reduced rows
    int passesDone = 0;         // 0..7: passes read whole
    png_uint_32 passRowsRead = 0;  // rows read of the pass under way
    HGLOBAL passRowBlock = 0;   // an interlaced file's row of one pass, width x outputChannels bytes
    uint8_t* passRow = nullptr;
    int outputChannels = 0;     // 1 (palette index or grey) or 3 (blue, green, red) after the transforms
    uint16_t colorCount = 0;    // PNG_DIB_COLORS for an 8-bit DIB, 0 for 24 bits
    RGBQUAD colors[PNG_DIB_COLORS] = {};
    uint8_t* bits = nullptr;    // the packed DIB's pixel area; null until it is made
    uint32_t rowBytes = 0;      // bytes of one DIB row, padded to 4
    uint64_t rowsRead = 0;      // rows libpng has given, of all passes
    bool stopped = false;       // the user asked for the load to end
};

// Channels of 0..255 put over black.
inline png_byte OverBlack(unsigned value, unsigned alpha) {
    return static_cast<png_byte>((value * alpha + 127) / 255);
}

// libpng's error handler may not return: it jumps back to the setjmp of the
// function that called into libpng.
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// A warning is a damaged part libpng could step over; the picture goes on.
void PngIgnore(png_structp, png_const_charp) {}

// libpng's reads, served from the load's file reader. The end of the file
// inside a chunk is an error: the rows read so far stay in the DIB.
void PngReadData(png_structp png, png_bytep out, png_size_t count) {
    auto* load = static_cast<PngLoadRecord*>(png_get_io_ptr(png));
    FileReaderRecord* reader = &load->reader;
    while (count > 0) {
        if (reader->readBufferLeft == 0 && RefillFileReader(reader) == 0) png_error(png, "the file ends inside a chunk");
        const size_t n = count < reader->readBufferLeft ? count : reader->readBufferLeft;
        std::memcpy(out, reader->buffer + reader->readPos, n);
        reader->readPos = static_cast<uint16_t>(reader->readPos + n);
        reader->readBufferLeft = static_cast<uint16_t>(reader->readBufferLeft - n);
        out += n;
        count -= n;
    }
}

// The last of libpng's transforms on every row: a row with alpha (grey +
// alpha or blue, green, red + alpha, of 8 or 16 bits a channel) loses it,
// each colour put over black and, at 16 bits, scaled to 8 from the product,
// in place.
void PngDropAlpha(png_structp, png_row_infop row, png_bytep data) {
    if ((row->color_type & PNG_COLOR_MASK_ALPHA) == 0) return;
    const unsigned colours = row->channels - 1u;
    const png_bytep end = data + row->rowbytes;
    png_bytep out = data;
    if (row->bit_depth == 16) {
        constexpr uint64_t FULL = uint64_t{65535} * 257;  // a 16-bit product's scale to 8 bits
        for (png_bytep in = data; in < end; in += 2 * (colours + 1)) {
            const uint64_t alpha = (in[2 * colours] << 8) | in[2 * colours + 1];
            for (unsigned c = 0; c < colours; ++c) {
                const uint64_t value = (in[2 * c] << 8) | in[2 * c + 1];
                *out++ = static_cast<png_byte>((value * alpha + FULL / 2) / FULL);
            }
        }
    } else {
        for (png_bytep in = data; in < end; in += colours + 1) {
            const unsigned alpha = in[colours];
            for (unsigned c = 0; c < colours; ++c) *out++ = OverBlack(in[c], alpha);
        }
    }
    row->channels = static_cast<png_byte>(colours);
    row->color_type = static_cast<png_byte>(row->color_type & ~PNG_COLOR_MASK_ALPHA);
    row->bit_depth = 8;
    row->pixel_depth = static_cast<png_byte>(8 * colours);
    row->rowbytes = static_cast<size_t>(out - data);
}

// The table of an 8-bit DIB: the palette with its tRNS alphas over black, or
// 256 greys. Entries the palette does not fill stay black, so an index past
// its end is black.
void FillPngColors(PngLoadRecord* load, int colorType) {
    load->colorCount = PNG_DIB_COLORS;
    if (colorType != PNG_COLOR_TYPE_PALETTE) {
        FillGreyTable(load->colors);
        return;
    }
    png_colorp palette = nullptr;
    int entries = 0;
    if (!png_get_PLTE(load->png, load->info, &palette, &entries)) entries = 0;
    png_bytep alphas = nullptr;
    int alphaCount = 0;
    png_color_16p unused = nullptr;
    if (!png_get_tRNS(load->png, load->info, &alphas, &alphaCount, &unused)) alphaCount = 0;
    for (int k = 0; k < entries && k < PNG_DIB_COLORS; ++k) {
        const unsigned alpha = k < alphaCount ? alphas[k] : 255;
        load->colors[k] = RGBQUAD{OverBlack(palette[k].blue, alpha), OverBlack(palette[k].green, alpha),
                                  OverBlack(palette[k].red, alpha), 0};
    }
}

// Reads the chunks up to the pixels and sets the transforms that bring every
// colour type to one byte a pixel (palette index, grey) or three (blue,
// green, red). False when the file is no PNG libpng can read.
bool PngReadHeader(PngLoadRecord* load) {
    if (setjmp(png_jmpbuf(load->png))) return false;
    png_structp png = load->png;
    png_infop info = load->info;
    png_set_read_fn(png, load, PngReadData);
    // Pictures of any size pass libpng: the layer's ceilings decide.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_set_chunk_malloc_max(png, PNG_CHUNK_BYTES_MAX);
    png_set_benign_errors(png, 1);
    png_set_compression_buffer_size(png, PNG_IDAT_PIECE);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, PNG_SKIPPED_CHUNKS, PNG_SKIPPED_CHUNK_COUNT);
    png_read_info(png, info);

    int bitDepth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(png, info, &load->width, &load->height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
    // 16-bit alpha is put over black before the colours lose their low bits.
    if (bitDepth == 16 && !alpha) png_set_scale_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        png_set_packing(png);
        load->outputChannels = 1;
    } else {
        if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
        if (!grey) png_set_bgr(png);
        load->outputChannels = grey ? 1 : 3;
        png_set_read_user_transform_fn(png, PngDropAlpha);
        png_set_user_transform_info(png, nullptr, 8, load->outputChannels);
    }
    // The passes are placed by this loader, not expanded row by row by
    // libpng: that costs a full-width row for every row of every pass.
    load->interlaced = interlace == PNG_INTERLACE_ADAM7;
    if (load->outputChannels == 1) FillPngColors(load, colorType);
    return true;
}

png_bytep PngDibRow(const PngLoadRecord* load, png_uint_32 y) {
    return load->bits + static_cast<size_t>(load->height - 1 - y) * load->rowBytes;
}

// Adam7's passes: where each starts and how far apart its pixels lie, which
// is also the block a pixel of the pass stands for until later passes come.
constexpr int ADAM7_PASSES = 7;
constexpr png_uint_32 ADAM7_BLOCK_WIDTH[ADAM7_PASSES] = {8, 4, 4, 2, 2, 1, 1};
constexpr png_uint_32 ADAM7_BLOCK_HEIGHT[ADAM7_PASSES] = {8, 8, 4, 4, 2, 2, 1};

// One row of a pass, its pixels to their places in the DIB.
void PlacePngPassRow(const PngLoadRecord* load, int pass, png_uint_32 passRow) {
    const size_t n = static_cast<size_t>(load->outputChannels);
    png_bytep out = PngDibRow(load, PNG_ROW_FROM_PASS_ROW(passRow, pass));
    const png_uint_32 columns = PNG_PASS_COLS(load->width, pass);
    for (png_uint_32 c = 0; c < columns; ++c)
        std::memcpy(out + n * PNG_COL_FROM_PASS_COL(c, pass), load->passRow + n * c, n);
}

// The rows into the DIB; an interlaced file's pass by pass, each row of a
// pass placed sparsely. Stops at a fatal error, the file's end or the
// user's request; what was written stays.
void PngReadRows(PngLoadRecord* load) {
    if (setjmp(png_jmpbuf(load->png))) return;
    png_read_update_info(load->png, load->info);
    // The transforms give the row the DIB was sized for, or nothing is read.
    if (png_get_rowbytes(load->png, load->info) != static_cast<size_t>(load->width) * load->outputChannels) return;
    if (!load->interlaced) {
        for (png_uint_32 y = 0; y < load->height; ++y) {
            png_read_row(load->png, PngDibRow(load, y), nullptr);
            ++load->rowsRead;
            if (HostPumpPendingMessage(*load->context)) {
                load->stopped = true;
                return;
            }
        }
        return;
    }
    for (int pass = 0; pass < ADAM7_PASSES; ++pass) {
        const png_uint_32 rows = PNG_PASS_COLS(load->width, pass) == 0 ? 0 : PNG_PASS_ROWS(load->height, pass);
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(load->png, load->passRow, nullptr);
            PlacePngPassRow(load, pass, r);
            ++load->rowsRead;
            load->passRowsRead = r + 1;
            if (HostPumpPendingMessage(*load->context)) {
                load->stopped = true;
                return;
            }
        }
        load->passesDone = pass + 1;
        load->passRowsRead = 0;
    }
}

// The pass of each pixel of an 8 x 8 block, 0..6.
constexpr uint8_t ADAM7_PASS_OF[8][8] = {
    {0, 5, 3, 5, 1, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
    {2, 5, 3, 5, 2, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6}, {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
};
constexpr png_uint_32 ADAM7_FIRST_ROW[ADAM7_PASSES] = {0, 0, 4, 0, 2, 0, 1};
constexpr png_uint_32 ADAM7_ROW_STEP[ADAM7_PASSES] = {8, 8, 8, 4, 4, 2, 2};

bool PngPixelWasRead(const PngLoadRecord* load, png_uint_32 x, png_uint_32 y) {
    const int pass = ADAM7_PASS_OF[y % 8][x % 8];
    if (pass != load->passesDone) return pass < load->passesDone;
    return (y - ADAM7_FIRST_ROW[pass]) / ADAM7_ROW_STEP[pass] < load->passRowsRead;
}

// An interlaced file that stopped before its last pass: each pixel read
// stands for its block of the pixels still to come, pass by pass, so that
// the picture shows whole, coarser, rather than sparse. Pixels that were
// read keep their own values.
void FillPngBlocks(const PngLoadRecord* load) {
    const size_t n = static_cast<size_t>(load->outputChannels);
    for (int pass = 0; pass <= load->passesDone && pass < ADAM7_PASSES; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(load->width, pass);
        const png_uint_32 rows = pass < load->passesDone ? PNG_PASS_ROWS(load->height, pass) : load->passRowsRead;
        for (png_uint_32 r = 0; r < rows && columns > 0; ++r) {
            const png_uint_32 y = PNG_ROW_FROM_PASS_ROW(r, pass);
            const png_uint_32 yEnd = std::min(load->height, y + ADAM7_BLOCK_HEIGHT[pass]);
            const png_bytep source = PngDibRow(load, y);
            for (png_uint_32 c = 0; c < columns; ++c) {
                const png_uint_32 x = PNG_COL_FROM_PASS_COL(c, pass);
                const png_uint_32 xEnd = std::min(load->width, x + ADAM7_BLOCK_WIDTH[pass]);
                for (png_uint_32 v = y; v < yEnd; ++v) {
                    png_bytep out = PngDibRow(load, v);
                    for (png_uint_32 u = x; u < xEnd; ++u)
                        if (!PngPixelWasRead(load, u, v)) std::memcpy(out + n * u, source + n * x, n);
                }
            }
        }
    }
}

bool TakePngPassRow(PngLoadRecord* load) {
    load->passRowBlock = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(load->width) * load->outputChannels);
    load->passRow = load->passRowBlock ? static_cast<uint8_t*>(GlobalLock(load->passRowBlock)) : nullptr;
    if (!load->passRow) NoteLoadFailure(*load->context, LoadFailure::OutOfMemory);
    return load->passRow != nullptr;
}

void ReleasePngPassRow(PngLoadRecord* load) {
    if (load->passRowBlock) {
        GlobalUnlock(load->passRowBlock);
        GlobalFree(load->passRowBlock);
    }
    load->passRowBlock = 0;
    load->passRow = nullptr;
}

}  // namespace

LoadResult LoadPng(LoadContext& context) {
    ReleaseCurrentImage(*context.image);
    PngLoadRecord load;
    load.context = &context;
    if (!OpenFileReader(context, &load.reader)) return LoadResult::NoPicture;
    load.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &load, PngFail, PngIgnore);
    if (load.png) load.info = png_create_info_struct(load.png);

    bool built = false;  // the packed DIB was made
    if (load.info && PngReadHeader(&load)) {
        const WORD bitCount = load.outputChannels == 1 ? PNG_DIB_GREY_BITS : PNG_DIB_TRUE_COLOR_BITS;
        // libpng holds two rows of the file's own width while it reads (up
        // to 8 bytes a pixel).
        BITMAPINFOHEADER header;
        const bool fits = PlanPackedDib(context, load.width, load.height, bitCount, load.colorCount,
                                        16 * uint64_t{load.width}, &header, &load.rowBytes);
        if (fits && (!load.interlaced || TakePngPassRow(&load)) &&
            StartPackedDib(context, header, load.colors, load.colorCount, true, &load.bits) == DibStart::Ready) {
            PngReadRows(&load);
            if (load.interlaced && load.passesDone < ADAM7_PASSES) FillPngBlocks(&load);
            built = true;
        }
    }
    ReleasePngPassRow(&load);
    png_destroy_read_struct(load.png ? &load.png : nullptr, load.info ? &load.info : nullptr, nullptr);
    CloseFileReader(&load.reader);
    return EndRowLoad(context, built, load.rowsRead > 0 || load.stopped);
}
