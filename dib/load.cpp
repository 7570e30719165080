// SPDX-License-Identifier: MIT
// What every load shares (its context's reason and calls back into the
// program that shows the picture, the read buffer) and the steps that build
// the load's picture around a loader's pixels.
#include "dib/load.h"

#include <algorithm>
#include <cstring>

#include "dib/dib.h"
#include "platform/platform.h"

void NoteLoadFailure(LoadContext& load, LoadFailure why) {
    if (load.failure == LoadFailure::None) load.failure = why;
}

void HostFitWindowToImage(LoadContext& load) {
    if (load.host.fitWindowToImage) load.host.fitWindowToImage(load.window);
}

int16_t HostPumpPendingMessage(LoadContext& load) {
    return load.host.pumpPendingMessage ? load.host.pumpPendingMessage() : 0;
}

bool OpenFileReader(LoadContext& load, FileReaderRecord* reader) {
    reader->readBufferLeft = 0;
    reader->readPos = 0;
    reader->load = &load;
    OFSTRUCT of;
    HFILE file = OpenFile(load.fileName, &of, OF_READ);
    if (file == HFILE_ERROR) return false;
    reader->file = file;
    reader->bufferHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, READ_BUFFER_SIZE);
    reader->buffer = reader->bufferHandle ? static_cast<uint8_t*>(GlobalLock(reader->bufferHandle)) : nullptr;
    if (!reader->buffer) {
        NoteLoadFailure(load, LoadFailure::OutOfMemory);
        CloseFileReader(reader);
        return false;
    }
    return true;
}

void CloseFileReader(FileReaderRecord* reader) {
    if (reader->file) _lclose(reader->file);
    reader->file = 0;
    if (reader->bufferHandle) {
        GlobalUnlock(reader->bufferHandle);
        GlobalFree(reader->bufferHandle);
        reader->buffer = nullptr;
        reader->bufferHandle = 0;
    }
}

uint16_t RefillFileReader(FileReaderRecord* reader) {
    UINT got = _lread(reader->file, reader->buffer, READ_BUFFER_SIZE);
    const uint16_t left =
        got == static_cast<UINT>(HFILE_ERROR) || got > READ_BUFFER_SIZE ? 0 : static_cast<uint16_t>(got);
    reader->readBufferLeft = left;
    reader->readPos = 0;
    // Asked for more and given nothing: should the load now fail, the file
    // was too short for it. A load that succeeds never reads the reason.
    if (left == 0 && reader->load) NoteLoadFailure(*reader->load, LoadFailure::CutShort);
    return left;
}

DibStart StartPackedDib(LoadContext& load, const BITMAPINFOHEADER& header, const RGBQUAD* colors,
                        uint16_t colorCount, bool pixelsFit, uint8_t** pixels) {
    CurrentImageRecord& image = *load.image;
    const DWORD headerBytes = INFO_HEADER_SIZE + static_cast<DWORD>(sizeof(RGBQUAD)) * colorCount;
    image.headerBlock = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, headerBytes);
    if (!image.headerBlock) {
        NoteLoadFailure(load, LoadFailure::OutOfMemory);
        return DibStart::NoHeaderBlock;
    }
    auto* block = static_cast<uint8_t*>(GlobalLock(image.headerBlock));
    if (!block) {
        NoteLoadFailure(load, LoadFailure::OutOfMemory);
        ReleaseCurrentImage(image);
        return DibStart::NoHeaderBlock;
    }
    std::memcpy(block, &header, sizeof header);
    if (colorCount > 0) std::memcpy(block + INFO_HEADER_SIZE, colors, sizeof(RGBQUAD) * colorCount);
    image.palette = MakeDibPalette(image.headerBlock);

    // The pixel bytes of every loader are at most INT32_MAX (DibImageSize),
    // so the sum cannot wrap.
    image.packedDib =
        pixelsFit ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, headerBytes + header.biSizeImage) : 0;
    auto* packed = image.packedDib ? static_cast<uint8_t*>(GlobalLock(image.packedDib)) : nullptr;
    if (!packed) {
        NoteLoadFailure(load, LoadFailure::OutOfMemory);
        GlobalUnlock(image.headerBlock);
        ReleaseCurrentImage(image);
        return DibStart::NoPackedDib;
    }
    std::memcpy(packed, block, headerBytes);
    GlobalUnlock(image.headerBlock);
    *pixels = packed + headerBytes;
    return DibStart::Ready;
}

bool PixelsWithinCeilings(uint64_t imageBytes, uint64_t workBytes) {
    const platform::MemoryLimits limits = platform::GetMemoryLimits();
    if (imageBytes > limits.maxBlock || workBytes > limits.maxBlock) return false;
    const uint64_t held = platform::LiveBytes();
    return held <= limits.maxTotal && imageBytes + workBytes <= limits.maxTotal - held;
}

BITMAPINFOHEADER MakeInfoHeader(int32_t width, int32_t height, WORD bitCount, uint32_t imageBytes, DWORD colors) {
    BITMAPINFOHEADER info{};
    info.biSize = INFO_HEADER_SIZE;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = bitCount;
    info.biCompression = BI_RGB;
    info.biSizeImage = imageBytes;
    info.biClrUsed = colors;
    info.biClrImportant = colors;
    return info;
}

void FillGreyTable(RGBQUAD colors[GREY_TABLE_ENTRIES]) {
    for (unsigned v = 0; v < GREY_TABLE_ENTRIES; ++v) {
        const auto g = static_cast<BYTE>(v);
        colors[v] = RGBQUAD{g, g, g, 0};
    }
}

bool PlanPackedDib(LoadContext& load, uint32_t width, uint32_t height, WORD bitCount, uint16_t colorCount, uint64_t workBytes,
                   BITMAPINFOHEADER* header, uint32_t* rowBytes) {
    uint32_t imageBytes = 0;
    const bool fits = width <= INT32_MAX && height <= INT32_MAX &&
                      DibImageSize(static_cast<int32_t>(width), static_cast<int32_t>(height), bitCount, rowBytes,
                                   &imageBytes) &&
                      PixelsWithinCeilings(imageBytes, workBytes);
    *header = MakeInfoHeader(static_cast<int32_t>(width), static_cast<int32_t>(height), bitCount, imageBytes,
                             colorCount);
    // Too large for the machine is told as memory that cannot be had.
    if (!fits) NoteLoadFailure(load, LoadFailure::OutOfMemory);
    return fits;
}

LoadResult EndRowLoad(LoadContext& load, bool built, bool rowsRead) {
    if (built && !rowsRead) {
        GlobalUnlock(load.image->packedDib);
        ReleaseCurrentImage(*load.image);
        built = false;
    }
    if (!built) return LoadResult::NoPicture;
    FinishPackedDib(load);
    return LoadResult::Shown;
}

void FinishPackedDib(LoadContext& load) {
    GlobalUnlock(load.image->packedDib);
    FinishLoad(load);
}

void FinishLoad(LoadContext& load) {
    CurrentImageRecord& image = *load.image;
    image.imagePresent = 1;
    // A picture without a single pixel is nothing to blit, and the display
    // cannot make a bitmap of it; taking that for a failed bitmap would leave
    // every later picture of the run unpainted.
    BITMAPINFOHEADER info{};
    if (GetDibInfo(image.headerBlock, &info) && info.biWidth != 0 && info.biHeight != 0)
        MakeCurrentDeviceBitmap(image);
    HostFitWindowToImage(load);
}

// Reads past the buffer go straight into the caller's memory, as large as a
// count _lread takes allows, rounded down to whole 4 KB pages: a large picture's
// raw rows then cost half the reads that buffer-sized ones would.
constexpr UINT STRAIGHT_READ_SIZE = 0xF000;

uint32_t ReadFileReaderBytes(FileReaderRecord* reader, uint8_t* destination, uint32_t count) {
    if (!reader->buffer) return 0;
    uint32_t got = std::min<uint32_t>(count, reader->readBufferLeft);
    std::memcpy(destination, reader->buffer + reader->readPos, got);
    reader->readPos = static_cast<uint16_t>(reader->readPos + got);
    reader->readBufferLeft = static_cast<uint16_t>(reader->readBufferLeft - got);
    while (got < count) {
        const auto want = static_cast<UINT>(std::min<uint32_t>(count - got, STRAIGHT_READ_SIZE));
        const UINT n = _lread(reader->file, destination + got, want);
        if (n == static_cast<UINT>(HFILE_ERROR) || n > want) break;
        got += n;
        if (n < want) break;
    }
    return got;
}
