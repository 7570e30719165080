// SPDX-License-Identifier: MIT
// The GIF stream up to its first image, and the image set-up:
//
//   header 13        "GIF", version (2 digits, 1 letter), screen width and
//                    height (unused), flags, background, aspect (unused)
//   colour table     when flags bit 7: 2^((flags & 7) + 1) entries of red,
//                    green, blue
//   blocks           0x21 label {n, n bytes}... 0   extension, skipped
//                    0x2C descriptor 9, [local colour table], image data
//                                                   the first image
//                    0x3B                           trailer
//
// Image descriptor: left, top (unused), width, height, flags. Flags bit 7:
// a local colour table of 2^((flags & 7) + 1) entries follows and takes the
// global one's place; bit 6: the rows are interlaced. A file needs one of
// the two tables. Nothing after the first image's data is read.
#include <cstring>

#include "dib/dib.h"
#include "dib/load.h"
#include "gif/gif.h"
#include "gif/gif_internal.h"
#include "platform/byte_order.h"

namespace {

constexpr int16_t GIF_EXTENSION = 0x21;
constexpr int16_t GIF_IMAGE = 0x2C;
constexpr int16_t GIF_TRAILER = 0x3B;

constexpr int GIF_HEADER_SIZE = 13;
constexpr int GIF_HEADER_FLAGS = 10;
constexpr int GIF_DESCRIPTOR_SIZE = 9;
constexpr int GIF_DESCRIPTOR_WIDTH = 4;
constexpr int GIF_DESCRIPTOR_HEIGHT = 6;
constexpr int GIF_DESCRIPTOR_FLAGS = 8;
constexpr uint8_t GIF_GLOBAL_TABLE = 0x80;
constexpr uint8_t GIF_LOCAL_TABLE = 0x80;
constexpr uint8_t GIF_INTERLACED = 0x40;
constexpr uint8_t GIF_TABLE_SIZE_BITS = 0x07;

enum class ImageOutcome {
    NoImage,        // the stream ended before an image; its own end gives the result
    Built,          // the pixels are in the load's picture's packed DIB: result 1
    Failed,         // result 0, the picture released
};

// Next byte of the open file, 0..255, or -1 at its end.
int16_t GifReadByte(GifLoad& load) { return ReadByte(load.GifInput); }

// The low 8 bits of each byte: a short file reads on as 0xFF. Gives how
// many bytes the file held.
int ReadBytes(GifLoad& load, uint8_t* destination, int count) {
    int held = 0;
    for (int i = 0; i < count; ++i) {
        int16_t b = GifReadByte(load);
        if (b >= 0 && held == i) ++held;
        destination[i] = static_cast<uint8_t>(b);
    }
    return held;
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// "GIF", two digits and a letter; the letter's range runs from 'A' to 'z',
// so the six characters between 'Z' and 'a' pass too.
bool HeaderIsGif(const uint8_t* header) {
    return std::memcmp(header, "GIF", 3) == 0 && IsDigit(header[3]) && IsDigit(header[4]) &&
           header[5] >= 'A' && header[5] <= 'z';
}

// Entries of the colour table the flags byte of the header or the image
// descriptor announces.
int16_t TableColors(uint8_t flags) { return static_cast<int16_t>(1 << ((flags & GIF_TABLE_SIZE_BITS) + 1)); }

// A file that ends inside the table reads on as 0xFF, as everywhere before
// the image data; the decode then meets the end.
void ReadColorTable(GifLoad& load, int16_t count) {
    // Entries the file does not give are black, whatever an earlier file said.
    std::memset(load.gifColorTable, 0, sizeof load.gifColorTable);
    for (int16_t i = 0; i < count; ++i) {
        uint8_t rgb[3];
        ReadBytes(load, rgb, 3);
        for (int j = 0; j < 3; ++j) load.gifColorTable[i][j] = static_cast<uint8_t>(rgb[j] >> 2);
    }
}

// The label, then sub-blocks up to one of length 0. The end of the file ends
// the skipping too; the block loop then meets it again and fails.
void SkipExtension(GifLoad& load) {
    GifReadByte(load);
    for (;;) {
        int16_t n = GifReadByte(load);
        if (n <= 0) return;
        for (int16_t i = 0; i < n; ++i)
            if (GifReadByte(load) < 0) return;
    }
}

// The DIB header of the image GifRaster describes.
BITMAPINFOHEADER DibHeader(const GifRasterRecord& raster, uint32_t imageBytes) {
    return MakeInfoHeader(static_cast<uint16_t>(raster.width), static_cast<uint16_t>(raster.height),
                          static_cast<WORD>(8 / raster.pixelsPerByte), imageBytes,
                          static_cast<DWORD>(raster.dibColors));
}

// Its colour table: the file's colours, kept as six-bit values, widened back.
void FillDibColors(const GifLoad& load, RGBQUAD* table) {
    for (int k = 0; k < load.GifRaster.dibColors; ++k)
        table[k] = RGBQUAD{static_cast<BYTE>(load.gifColorTable[k][2] << 2), static_cast<BYTE>(load.gifColorTable[k][1] << 2),
                           static_cast<BYTE>(load.gifColorTable[k][0] << 2), 0};
}

// The image's packed DIB and its decode.
ImageOutcome BuildImage(LoadContext& context, GifLoad& load, const uint8_t* descriptor, int16_t colorCount) {
    const uint16_t width = ReadLe16(descriptor + GIF_DESCRIPTOR_WIDTH);
    const uint16_t height = ReadLe16(descriptor + GIF_DESCRIPTOR_HEIGHT);
    uint32_t imageBytes = 0;
    if (!GifSetUpRaster(load.GifRaster, width, height, colorCount, &imageBytes)) return ImageOutcome::Failed;
    load.GifRaster.interlaced = descriptor[GIF_DESCRIPTOR_FLAGS] & GIF_INTERLACED ? 1 : 0;

    RGBQUAD colors[GIF_MAX_COLORS];
    FillDibColors(load, colors);
    uint8_t* pixels = nullptr;
    switch (StartPackedDib(context, DibHeader(load.GifRaster, imageBytes), colors, static_cast<uint16_t>(load.GifRaster.dibColors), true, &pixels)) {
    case DibStart::NoHeaderBlock:
    case DibStart::NoPackedDib: return ImageOutcome::Failed;
    case DibStart::Ready: break;
    }
    load.GifRaster.bits = pixels;
    // Whatever else ends the decode, the rows it did not deliver stay
    // colour 0; but data of a code size no decoder reads hold no picture.
    const int16_t decoded = LzwDecodeImage(load, load.GifRaster.streamWidth);
    load.GifRaster.bits = nullptr;
    if (decoded == LZW_BAD_CODE_SIZE) {
        GlobalUnlock(context.image->packedDib);
        ReleaseCurrentImage(*context.image);
        return ImageOutcome::Failed;
    }
    return ImageOutcome::Built;
}

}  // namespace

int16_t GifOpenFile(LoadContext& context, GifLoad& load) { return OpenFileReader(context, &load.GifInput) ? 1 : 0; }

void GifCloseFile(GifLoad& load) { CloseFileReader(&load.GifInput); }

int16_t GifSetUpRaster(GifRasterRecord& raster, uint16_t width, uint16_t height, int16_t colorCount, uint32_t* imageBytes) {
    // A picture without a row or a column is none.
    if (width == 0 || height == 0) return 0;
    raster.streamWidth = width;
    raster.streamHeight = height;
    raster.width = static_cast<int16_t>(width < GIF_MAX_SIDE ? width : GIF_MAX_SIDE);
    raster.height = static_cast<int16_t>(height < GIF_MAX_SIDE ? height : GIF_MAX_SIDE);
    raster.interlaced = 0;
    raster.interlacePass = 0;
    raster.nextRow = 0;
    int16_t alignment;
    if (colorCount > 16) {
        raster.dibColors = 256;
        raster.log2PixelsPerByte = 0;
        alignment = 4;
    } else if (colorCount > 2) {
        raster.dibColors = 16;
        raster.log2PixelsPerByte = 1;
        alignment = 8;
    } else {
        raster.dibColors = 2;
        raster.log2PixelsPerByte = 3;
        alignment = 32;
    }
    raster.pixelsPerByte = static_cast<int16_t>(1 << raster.log2PixelsPerByte);
    raster.strideInPixels = (raster.width + alignment - 1) / alignment * alignment;
    raster.bytesPerRow = raster.strideInPixels >> raster.log2PixelsPerByte;
    uint32_t rowBytes;
    return DibImageSize(raster.width, raster.height, 8 / raster.pixelsPerByte, &rowBytes, imageBytes) ? 1
                                                                                                           : 0;
}

namespace {

// The stream from its header up to the first image's data or the block that
// ends it; the file stays open for the caller to close.
LoadResult ReadStream(LoadContext& context, GifLoad& load, ImageOutcome* outcome) {
    uint8_t header[GIF_HEADER_SIZE];
    ReadBytes(load, header, GIF_HEADER_SIZE);
    if (!HeaderIsGif(header)) return LoadResult::NoPicture;
    const bool globalTable = (header[GIF_HEADER_FLAGS] & GIF_GLOBAL_TABLE) != 0;
    int16_t colorCount = 0;
    if (globalTable) {
        colorCount = TableColors(header[GIF_HEADER_FLAGS]);
        ReadColorTable(load, colorCount);
    }

    for (;;) {
        int16_t b = GifReadByte(load);
        // Without a global table a file is a picture only when its first
        // image brings a table of its own; anything else is refused at once,
        // as a file without any colour table is.
        if (!globalTable && b != GIF_EXTENSION && b != GIF_IMAGE) return LoadResult::NoPicture;
        if (b == GIF_TRAILER) return LoadResult::Shown;
        if (b == GIF_EXTENSION) {
            SkipExtension(load);
            continue;
        }
        // Any other byte, the end of the file included, ends the stream
        // with result 0.
        if (b != GIF_IMAGE) return LoadResult::NoPicture;
        uint8_t descriptor[GIF_DESCRIPTOR_SIZE];
        // A size the file does not hold is none; flags it does not hold
        // announce nothing, so a file cut there keeps its global table.
        const int held = ReadBytes(load, descriptor, GIF_DESCRIPTOR_SIZE);
        if (held < GIF_DESCRIPTOR_FLAGS) return LoadResult::NoPicture;
        if (held < GIF_DESCRIPTOR_SIZE) descriptor[GIF_DESCRIPTOR_FLAGS] = 0;
        if (descriptor[GIF_DESCRIPTOR_FLAGS] & GIF_LOCAL_TABLE) {
            colorCount = TableColors(descriptor[GIF_DESCRIPTOR_FLAGS]);
            ReadColorTable(load, colorCount);
        } else if (!globalTable) {
            return LoadResult::NoPicture;
        }
        *outcome = BuildImage(context, load, descriptor, colorCount);
        return *outcome == ImageOutcome::Built ? LoadResult::Shown : LoadResult::NoPicture;
    }
}

}  // namespace

LoadResult LoadGif(LoadContext& context) {
    ReleaseCurrentImage(*context.image);
    GifLoad load;
    if (!GifOpenFile(context, load)) return LoadResult::NoPicture;
    ImageOutcome outcome = ImageOutcome::NoImage;
    const LoadResult result = ReadStream(context, load, &outcome);
    GifCloseFile(load);
    if (outcome == ImageOutcome::Built)
        FinishPackedDib(context);
    else if (result == LoadResult::Shown)
        HostFitWindowToImage(context);  // a trailer before any image: result 1 without a picture
    return result;
}
