// BMP and DIB files, Windows (40-byte header) and OS/2 (12-byte header),
// with or without the 14-byte "BM" file header:
//
//   [BITMAPFILEHEADER 14]  "BM", bfSize, 0, 0, bfOffBits
//   BITMAPINFOHEADER 40    or BITMAPCOREHEADER 12
//   colour table           n RGBQUAD (4 bytes) or n RGBTRIPLE (3 bytes)
//   pixel data             biSizeImage bytes, at bfOffBits when it is set
//
// Nothing is decoded here: header, table and pixels (RLE ones as well) go into
// the packed DIB as they stand, and CreateDIBitmap does the rest.
#include <cstring>

#include "dib/dib.h"
#include "shell/shell.h"

namespace {

constexpr WORD BMP_FILE_TYPE = 0x4D42;  // "BM"
constexpr DWORD CORE_HEADER_SIZE = 12;
constexpr DWORD INFO_HEADER_SIZE = 40;
constexpr UINT READ_CHUNK = 32768;
// Back from the end of the 40 bytes read to just behind a 12-byte header.
constexpr LONG CORE_HEADER_REWIND = 28;

constexpr int SEEK_FROM_START = 0;
constexpr int SEEK_FROM_CURRENT = 1;

// A header whose picture has no size, or whose pixel area would not fit the
// signed 32-bit arithmetic of the size fields, is not a picture this program
// can hold. Top-down bitmaps (negative height) are not shown either.
bool HeaderSizeIsSound(const BITMAPINFOHEADER& info) {
    uint32_t row, image;
    if (info.biWidth <= 0 || info.biHeight <= 0) return false;
    return DibImageSize(info.biWidth, info.biHeight, info.biBitCount, &row, &image);
}

}  // namespace

uint32_t ReadInChunks(uint32_t count, uint8_t* destination, HFILE file) {
    uint32_t remaining = count;
    while (remaining > READ_CHUNK) {
        if (_lread(file, destination, READ_CHUNK) != READ_CHUNK) return 0;
        destination += READ_CHUNK;
        remaining -= READ_CHUNK;
    }
    if (_lread(file, destination, static_cast<UINT>(remaining)) != remaining) return 0;
    return count;
}

HGLOBAL ReadDibHeader(HFILE file) {
    if (file == HFILE_ERROR) return 0;
    LONG start = _llseek(file, 0, SEEK_FROM_CURRENT);

    BITMAPFILEHEADER fileHeader;
    if (_lread(file, &fileHeader, sizeof fileHeader) != sizeof fileHeader) return 0;
    bool hasFileHeader = fileHeader.bfType == BMP_FILE_TYPE;
    if (!hasFileHeader) {
        fileHeader.bfOffBits = 0;
        _llseek(file, start, SEEK_FROM_START);
    }

    BITMAPINFOHEADER info;
    if (_lread(file, &info, sizeof info) != sizeof info) return 0;
    uint16_t n = DibColorCount(&info);
    bool core = false;
    switch (info.biSize & 0xFFFF) {
    case INFO_HEADER_SIZE:
        break;
    case CORE_HEADER_SIZE: {
        BITMAPCOREHEADER coreHeader;
        std::memcpy(&coreHeader, &info, sizeof coreHeader);
        info = BITMAPINFOHEADER{};
        info.biSize = INFO_HEADER_SIZE;
        info.biWidth = static_cast<int16_t>(coreHeader.bcWidth);
        info.biHeight = static_cast<int16_t>(coreHeader.bcHeight);
        info.biPlanes = coreHeader.bcPlanes;
        info.biBitCount = coreHeader.bcBitCount;
        info.biClrUsed = n;
        info.biClrImportant = n;
        core = true;
        _llseek(file, -CORE_HEADER_REWIND, SEEK_FROM_CURRENT);
        break;
    }
    default:
        return 0;
    }
    if (info.biSize != INFO_HEADER_SIZE || !HeaderSizeIsSound(info)) return 0;

    if (info.biSizeImage == 0) {
        uint32_t row;
        DibImageSize(info.biWidth, info.biHeight, info.biBitCount, &row, &info.biSizeImage);
    }
    if (info.biClrUsed == 0) info.biClrUsed = DibColorCount(&info);

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, info.biSize + 4u * n);
    if (!block) return 0;
    auto* p = static_cast<uint8_t*>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return 0;
    }
    std::memcpy(p, &info, sizeof info);
    if (n > 0) {
        uint8_t* table = p + info.biSize;
        // What a short file does not supply stays zero.
        if (!core) {
            _lread(file, table, static_cast<UINT>(4u * n));
        } else {
            _lread(file, table, static_cast<UINT>(3u * n));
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
        int64_t target = static_cast<int64_t>(start) + fileHeader.bfOffBits;
        // An offset beyond what a file position can hold leaves the position
        // where it is, as any failed seek does.
        if (target <= INT32_MAX) _llseek(file, static_cast<LONG>(target), SEEK_FROM_START);
    }
    GlobalUnlock(block);
    return block;
}

HGLOBAL ReadPackedDib(const char* name) {
    OFSTRUCT of;
    HFILE file = OpenFile(name, &of, OF_READ);
    if (file == HFILE_ERROR) return 0;
    HGLOBAL block = ReadDibHeader(file);
    if (!block) {
        _lclose(file);
        return 0;
    }
    BITMAPINFOHEADER info;
    GetDibInfo(block, &info);
    uint64_t size = static_cast<uint64_t>(DibColorTableSize(&info)) + info.biSizeImage + info.biSize;
    HGLOBAL grown = size <= UINT32_MAX
                        ? GlobalReAlloc(block, static_cast<DWORD>(size), GMEM_MOVEABLE | GMEM_ZEROINIT)
                        : 0;
    if (!grown) {
        GlobalFree(block);
        block = 0;
    } else {
        block = grown;
        auto* p = static_cast<uint8_t*>(GlobalLock(block));
        // Pixel bytes the file does not supply stay zero.
        ReadInChunks(info.biSizeImage, p + info.biSize + DibColorTableSize(&info), file);
        GlobalUnlock(block);
    }
    _lclose(file);
    return block;
}

int16_t LoadBmp(HWND window) {
    ReleaseCurrentImage();
    OFSTRUCT of;
    HFILE file = OpenFile(currentFileName, &of, OF_READ);
    if (file == HFILE_ERROR) return 0;
    CurrentImage.headerBlock = ReadDibHeader(file);
    _lclose(file);
    if (!CurrentImage.headerBlock) return 0;

    BITMAPINFOHEADER info;
    GetDibInfo(CurrentImage.headerBlock, &info);
    CurrentImage.palette = MakeDibPalette(CurrentImage.headerBlock);
    if (!CurrentImage.palette) return 0;
    CurrentImage.imagePresent = 1;

    CurrentImage.packedDib = ReadPackedDib(currentFileName);
    if (info.biCompression != BI_RGB && !CurrentImage.packedDib) {
        ReleaseCurrentImage();
        return 0;
    }
    if (CurrentImage.packedDib && !CurrentImage.bitmapFailed) {
        CurrentImage.deviceBitmap = MakeDeviceBitmap(CurrentImage.packedDib, CurrentImage.palette);
        if (!CurrentImage.deviceBitmap) CurrentImage.bitmapFailed = 1;
    }
    FitWindowToImage(window);
    return 1;
}
