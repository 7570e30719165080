// SPDX-License-Identifier: MIT
// BMP and DIB files, Windows (40-byte header and the 52-, 56-, 108- and
// 124-byte ones that begin with it) and OS/2 (12-byte header, and the 16- and
// 64-byte 2.x ones laid out as the Windows one), with or without the 14-byte
// "BM" file header:
//
//   [BITMAPFILEHEADER 14]  "BM", bfSize, 0, 0, bfOffBits
//   info header            BITMAPINFOHEADER 40, or 52 / 56 / 108 / 124 bytes whose
//                          first 40 are one (masks at 40..51), or 16 / 64 bytes of
//                          OS/2 2.x (the same fields, missing ones 0), or
//                          BITMAPCOREHEADER 12
//   [masks 12 or 16]       red, green, blue (, alpha): bitfields behind a 40-byte header
//   colour table           n RGBQUAD (4 bytes) or n RGBTRIPLE (3 bytes)
//   pixel data             at bfOffBits when it is set, else behind the table
//
// The pixel bytes of an uncompressed or bitfield picture are the rows its
// width, height and bit count give, whatever biSizeImage says; only
// run-length data are biSizeImage bytes, no more than the file holds.
// biClrUsed counts no more entries than the bit count can index (256 for a
// 16-, 24- or 32-bit picture's optional table, which is read only as far as
// the file holds it). The file is opened once: a file replaced between two
// opens would give one file's header and another's pixels. Header, masks and
// table come through the file reader's buffer; the pixels go from the file
// straight into the packed DIB.
//
// The packed DIB always has the 40-byte header, then the masks of a
// BI_BITFIELDS picture wherever the file kept them, then the colour table.
// Nothing is decoded here: pixels (RLE ones as well) go into the packed DIB as
// they stand, and CreateDIBitmap does the rest. Only the rows of a top-down
// file are turned, so that every packed DIB is bottom-up.
#include <algorithm>
#include <cstring>

#include "bmp/bmp.h"
#include "dib/dib.h"
#include "dib/load.h"
#include "platform/byte_order.h"
#include "platform/platform.h"

namespace {

constexpr WORD BMP_FILE_TYPE = 0x4D42;  // "BM"
constexpr DWORD V2_HEADER_SIZE = 52;          // the 40 and three masks
constexpr DWORD V3_HEADER_SIZE = 56;          // and an alpha mask
constexpr DWORD V4_HEADER_SIZE = 108;
constexpr DWORD V5_HEADER_SIZE = 124;
constexpr DWORD OS2_SHORT_HEADER_SIZE = 16;   // OS/2 2.x: up to the bit count
constexpr DWORD OS2_HEADER_SIZE = 64;         // OS/2 2.x: the 40 and its own extras
// Four masks behind a 40-byte header, the fourth for alpha.
constexpr DWORD BI_ALPHABITFIELDS = 6;
constexpr uint32_t MASK_BYTES = 12;
constexpr uint32_t ALPHA_MASK_BYTES = 4;
// The rows of a top-down file are read and turned this many bytes at a time.
constexpr uint32_t TURN_PIECE_BYTES = READ_BUFFER_SIZE;
// A palette takes no more: the most a table behind a picture of more than 8
// bits a pixel is read for.
constexpr uint32_t MOST_TABLE_ENTRIES = 256;

// What the file says beyond the 40-byte header made of it.
struct BmpLayout {
    bool topDown = false;  // rows stored top row first
    DWORD masks[3] = {};   // BI_BITFIELDS: red, green, blue
};

// The entries of the colour table that are read: biClrUsed (or the count the
// bit count implies), no more than the bit count can index, and for a
// picture of more than 8 bits no more than the file holds ahead of the
// pixels (or of its end). roomBytes: the bytes from the table's start to
// there; entryBytes: 4, or 3 behind a core header.
uint32_t TableEntries(const BITMAPINFOHEADER& info, int64_t roomBytes, uint32_t entryBytes) {
    if (info.biClrUsed == 0) return DibColorCount(&info);
    if (info.biBitCount <= 8) return std::min<uint32_t>(info.biClrUsed, 1u << info.biBitCount);
    const auto room = static_cast<uint64_t>(std::max<int64_t>(roomBytes, 0)) / entryBytes;
    return static_cast<uint32_t>(std::min<uint64_t>({info.biClrUsed, MOST_TABLE_ENTRIES, room}));
}

// A header whose picture has no size, or whose pixel area would not fit the
// signed 32-bit arithmetic of the size fields, is not a picture this program
// can hold. Top-down rows (negative height) are taken only uncompressed, as
// run-length data cannot be turned row by row.
bool HeaderSizeIsWellFormed(LoadContext& load, const BITMAPINFOHEADER& info) {
    uint32_t row, image;
    if (info.biWidth <= 0 || info.biHeight == 0 || info.biHeight == INT32_MIN) return false;
    if (info.biHeight < 0 && info.biCompression != BI_RGB && info.biCompression != BI_BITFIELDS) return false;
    int32_t rows = info.biHeight < 0 ? -info.biHeight : info.biHeight;
    if (DibImageSize(info.biWidth, rows, info.biBitCount, &row, &image)) return true;
    // A picture, but one too large to hold: as a block refused would be.
    NoteLoadFailure(load, LoadFailure::OutOfMemory);
    return false;
}

// 16- and 32-bit pictures without a colour table show without a palette.
bool ShowsWithoutPalette(const BITMAPINFOHEADER& info) {
    return (info.biBitCount == 16 || info.biBitCount == 32) &&
           (info.biCompression == BI_RGB || info.biCompression == BI_BITFIELDS) && DibColorCount(&info) == 0;
}

// count bytes of a header, or a file too short for them.
bool ReadHeaderBytes(LoadContext& load, FileReaderRecord& reader, uint8_t* destination, uint32_t count) {
    if (ReadFileReaderBuffered(&reader, destination, count) == count) return true;
    NoteLoadFailure(load, LoadFailure::CutShort);
    return false;
}

// The sizes of the info headers read; the 12-byte one is told by its low 16
// bits alone.
bool IsKnownHeaderSize(DWORD size) {
    return (size & 0xFFFF) == CORE_HEADER_SIZE || size == INFO_HEADER_SIZE || size == V2_HEADER_SIZE ||
           size == V3_HEADER_SIZE || size == V4_HEADER_SIZE || size == V5_HEADER_SIZE ||
           size == OS2_SHORT_HEADER_SIZE || size == OS2_HEADER_SIZE;
}

// A file shorter than the 14-byte file header is a bitmap cut short only when
// what it holds begins as one: "BM" (an empty file too), or the size of an
// info header. A few bytes of anything else, which every name without
// another format's extension brings here, are not a picture.
bool BeginsAsBitmap(const uint8_t* bytes, UINT got) {
    if (got < 2) return got == 0 || bytes[0] == 'B';
    if (bytes[0] == 'B' && bytes[1] == 'M') return true;
    return got >= sizeof(DWORD) && IsKnownHeaderSize(ReadLe32(bytes));
}

// The info header at the reader's position into a 40-byte record; the
// 12-byte one is told apart by its first field (its low 16 bits) before more
// is read, so a small OS/2 file needs no 40 bytes. Leaves the reader behind
// the header, and behind the masks that follow a 40-byte one.
bool ReadInfoHeader(LoadContext& load, FileReaderRecord& reader, BITMAPINFOHEADER* info, bool* core,
                    BmpLayout* layout) {
    uint8_t header[V5_HEADER_SIZE] = {};
    if (!ReadHeaderBytes(load, reader, header, 4)) return false;
    const DWORD size = ReadLe32(header);
    *core = (size & 0xFFFF) == CORE_HEADER_SIZE;
    if (*core) {
        if (!ReadHeaderBytes(load, reader, header + 4, CORE_HEADER_SIZE - 4)) return false;
        BITMAPCOREHEADER coreHeader;
        std::memcpy(&coreHeader, header, sizeof coreHeader);
        coreHeader.bcSize = CORE_HEADER_SIZE;
        uint16_t n = DibColorCount(&coreHeader);
        *info = BITMAPINFOHEADER{};
        info->biSize = INFO_HEADER_SIZE;
        info->biWidth = static_cast<int16_t>(coreHeader.bcWidth);
        info->biHeight = static_cast<int16_t>(coreHeader.bcHeight);
        info->biPlanes = coreHeader.bcPlanes;
        info->biBitCount = coreHeader.bcBitCount;
        info->biClrUsed = n;
        info->biClrImportant = n;
        // The 16-bit height read as signed: an OS/2 file knows no top-down
        // rows, so a "negative" one is refused.
        return info->biHeight > 0;
    }
    const bool os2 = size == OS2_SHORT_HEADER_SIZE || size == OS2_HEADER_SIZE;
    if (!IsKnownHeaderSize(size)) return false;
    if (!ReadHeaderBytes(load, reader, header + 4, size - 4)) return false;
    // The fields a short OS/2 2.x header leaves out are zero, as that
    // format defines them.
    std::memcpy(info, header, sizeof *info);
    // The rest of a longer header (alpha mask, colour space, profile, the
    // OS/2 2.x extras) is not used.
    info->biSize = INFO_HEADER_SIZE;
    // OS/2 2.x numbers its compressions 3 and 4 differently (Huffman 1D and
    // 24-bit runs): neither is read, and neither may pass for bitfields.
    if (os2 && info->biCompression != BI_RGB && info->biCompression != BI_RLE8 && info->biCompression != BI_RLE4)
        return false;
    if (info->biCompression == BI_BITFIELDS || info->biCompression == BI_ALPHABITFIELDS) {
        if (size == INFO_HEADER_SIZE) {
            // What a short file does not give stays 0.
            ReadFileReaderBuffered(&reader, reinterpret_cast<uint8_t*>(layout->masks), MASK_BYTES);
            // The alpha mask of the four-mask form is not used.
            if (info->biCompression == BI_ALPHABITFIELDS)
                SeekFileReader(&reader, FileReaderPosition(&reader) + static_cast<LONG>(ALPHA_MASK_BYTES));
        } else {
            std::memcpy(layout->masks, header + INFO_HEADER_SIZE, MASK_BYTES);
        }
        // Held as the three-mask form: nothing after this needs the alpha.
        info->biCompression = BI_BITFIELDS;
        if (!platform::DibMasksUsable(layout->masks, info->biBitCount)) return false;
    }
    return true;
}

// The rows of a top-down file, top row first, into a bottom-up pixel area.
// Each piece of whole rows is read straight into the rows it ends up in and
// turned round there while it is still in the cache. Rows the file does not
// give stay zero: a cut file shows its top rows. A header of 0 bits a pixel
// has rows of no bytes: nothing to read or turn.
void ReadRowsTurned(uint8_t* pixels, uint32_t rowBytes, uint32_t rows, FileReaderRecord& reader) {
    if (rowBytes == 0) return;
    const uint32_t rowsPerPiece = std::max<uint32_t>(1, TURN_PIECE_BYTES / rowBytes);
    for (uint32_t done = 0; done < rows;) {
        const uint32_t k = std::min(rowsPerPiece, rows - done);
        uint8_t* piece = pixels + static_cast<size_t>(rows - done - k) * rowBytes;
        const uint32_t bytes = k * rowBytes;
        const bool whole = ReadFileReaderBytes(&reader, piece, bytes) == bytes;
        for (uint32_t i = 0; i < k / 2; ++i)
            std::swap_ranges(piece + static_cast<size_t>(i) * rowBytes, piece + static_cast<size_t>(i + 1) * rowBytes,
                             piece + static_cast<size_t>(k - 1 - i) * rowBytes);
        if (!whole) return;
        done += k;
    }
}

// The header block (40-byte header, masks, colour table) of the file the
// reader has just opened; 0 for a file this program cannot show. Leaves the
// reader at the pixel data.
HGLOBAL ReadDibHeader(LoadContext& load, FileReaderRecord& reader, BmpLayout* layout) {
    // The file's end bounds the optional colour table and run-length data.
    const LONG end = FileReaderSize(&reader);

    BITMAPFILEHEADER fileHeader;
    uint8_t* fileHeaderBytes = reinterpret_cast<uint8_t*>(&fileHeader);
    const uint32_t got = ReadFileReaderBuffered(&reader, fileHeaderBytes, sizeof fileHeader);
    if (got != sizeof fileHeader) {
        if (BeginsAsBitmap(fileHeaderBytes, got)) NoteLoadFailure(load, LoadFailure::CutShort);
        return 0;
    }
    bool hasFileHeader = fileHeader.bfType == BMP_FILE_TYPE;
    if (!hasFileHeader) {
        fileHeader.bfOffBits = 0;
        SeekFileReader(&reader, 0);
    }

    BITMAPINFOHEADER info;
    bool core = false;
    if (!ReadInfoHeader(load, reader, &info, &core, layout) || !HeaderSizeIsWellFormed(load, info)) return 0;
    const uint32_t maskBytes = DibMaskBytes(&info);
    const LONG tableStart = FileReaderPosition(&reader);
    // bfOffBits counts from the file header, the file's first byte.
    const int64_t pixelStart =
        hasFileHeader && fileHeader.bfOffBits != 0 ? int64_t{fileHeader.bfOffBits} : int64_t{end};
    const int64_t tableRoom = std::min<int64_t>(pixelStart, end) - tableStart;
    if (!core) info.biClrUsed = TableEntries(info, tableRoom, sizeof(RGBQUAD));
    uint16_t n = DibColorCount(&info);

    uint32_t rowBytes = 0;
    if (info.biHeight < 0) {
        // Turned as they are read: the packed DIB is bottom-up and holds
        // every row.
        layout->topDown = true;
        info.biHeight = -info.biHeight;
    }
    const bool runLength = info.biCompression != BI_RGB && info.biCompression != BI_BITFIELDS;
    // A bit count no picture has keeps its size as stated: its rows are
    // never shown, and no block need be made for them.
    const bool shownBits = info.biBitCount == 1 || info.biBitCount == 4 || info.biBitCount == 8 ||
                           info.biBitCount == 16 || info.biBitCount == 24 || info.biBitCount == 32;
    if ((!runLength && shownBits) || layout->topDown || info.biSizeImage == 0) {
        // A size that leaves out the rows' padding, or claims far more, is
        // no size: the rows are what the header's other fields make them.
        DibImageSize(info.biWidth, info.biHeight, info.biBitCount, &rowBytes, &info.biSizeImage);
    }
    if (info.biClrUsed == 0) info.biClrUsed = DibColorCount(&info);

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, info.biSize + maskBytes + 4u * n);
    auto* p = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (!p) {
        NoteLoadFailure(load, LoadFailure::OutOfMemory);
        if (block) GlobalFree(block);
        return 0;
    }
    std::memcpy(p + info.biSize, layout->masks, maskBytes);
    if (n > 0) {
        uint8_t* table = p + info.biSize + maskBytes;
        // What a short file does not supply stays zero.
        if (!core) {
            ReadFileReaderBuffered(&reader, table, 4u * n);
        } else {
            ReadFileReaderBuffered(&reader, table, 3u * n);
            // Widen in place from the last entry down, so no triple is
            // overwritten before it is moved.
            for (int i = n - 1; i >= 0; --i) {
                RGBTRIPLE t;
                std::memcpy(&t, table + 3 * i, sizeof t);
                RGBQUAD q{t.rgbtBlue, t.rgbtGreen, t.rgbtRed, 0};
                std::memcpy(table + 4 * i, &q, sizeof q);
            }
        }
    }
    if (hasFileHeader && fileHeader.bfOffBits != 0) {
        // An offset beyond what a file position can hold leaves the position
        // where it is, as any failed seek does.
        if (pixelStart <= INT32_MAX) SeekFileReader(&reader, static_cast<LONG>(pixelStart));
    }
    if (runLength) {
        // Run-length data are what the file holds of them, and no more.
        const int64_t left = int64_t{end} - FileReaderPosition(&reader);
        info.biSizeImage = static_cast<uint32_t>(std::clamp<int64_t>(left, 0, info.biSizeImage));
    }
    std::memcpy(p, &info, sizeof info);
    GlobalUnlock(block);
    return block;
}

// A packed DIB of the header block's header and table, followed by the
// pixels at the reader's position; 0 when no block can be had.
HGLOBAL ReadPackedDib(FileReaderRecord& reader, HGLOBAL headerBlock, const BmpLayout& layout) {
    BITMAPINFOHEADER info;
    if (!GetDibInfo(headerBlock, &info)) return 0;
    const uint32_t head = info.biSize + DibColorTableSize(&info);
    const uint64_t size = uint64_t{head} + info.biSizeImage;
    HGLOBAL block = size <= UINT32_MAX ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, static_cast<DWORD>(size)) : 0;
    auto* p = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    const auto* from = p ? static_cast<const uint8_t*>(GlobalLock(headerBlock)) : nullptr;
    if (!from) {
        if (p) GlobalUnlock(block);
        if (block) GlobalFree(block);
        return 0;
    }
    std::memcpy(p, from, std::min<size_t>(head, GlobalSize(headerBlock)));
    GlobalUnlock(headerBlock);
    uint8_t* pixels = p + head;
    // Pixel bytes the file does not supply stay zero.
    if (layout.topDown) {
        uint32_t rowBytes, imageBytes;
        DibImageSize(info.biWidth, info.biHeight, info.biBitCount, &rowBytes, &imageBytes);
        ReadRowsTurned(pixels, rowBytes, static_cast<uint32_t>(info.biHeight), reader);
    } else {
        ReadFileReaderBytes(&reader, pixels, info.biSizeImage);
    }
    GlobalUnlock(block);
    return block;
}

// The picture from the open reader into the load's picture: header block,
// palette, packed DIB. False when there is none to show; what was made of it
// is the caller's to release.
bool ReadBmp(LoadContext& load, FileReaderRecord& reader) {
    CurrentImageRecord& image = *load.image;
    BmpLayout layout;
    image.headerBlock = ReadDibHeader(load, reader, &layout);
    if (!image.headerBlock) return false;

    BITMAPINFOHEADER info;
    GetDibInfo(image.headerBlock, &info);
    image.palette = MakeDibPalette(image.headerBlock);
    if (!image.palette && !ShowsWithoutPalette(info)) {
        // A palette that cannot be had is memory; a picture without one to
        // make (JPEG or PNG data, a depth no picture has) is not read here.
        if (DibPaletteEntries(info) > 0) NoteLoadFailure(load, LoadFailure::OutOfMemory);
        return false;
    }

    // An uncompressed picture whose pixels cannot be had is still shown: the
    // window takes its size and nothing is painted. The pixels come from the
    // file the header came from, the reader still where the header left it.
    image.packedDib = ReadPackedDib(reader, image.headerBlock, layout);
    const bool compressed = info.biCompression != BI_RGB && info.biCompression != BI_BITFIELDS;
    if (compressed && !image.packedDib) {
        NoteLoadFailure(load, LoadFailure::OutOfMemory);
        return false;
    }
    return true;
}

}  // namespace

LoadResult LoadBmp(LoadContext& load) {
    ReleaseCurrentImage(*load.image);
    FileReaderRecord reader;
    if (!OpenFileReader(load, &reader)) return LoadResult::NoPicture;
    const bool read = ReadBmp(load, reader);
    CloseFileReader(&reader);
    if (!read) {
        ReleaseCurrentImage(*load.image);
        return LoadResult::NoPicture;
    }
    FinishLoad(load);
    return LoadResult::Shown;
}
