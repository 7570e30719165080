// SPDX-License-Identifier: MIT
// What every load shares beyond the packed DIB: the loader contract, the
// context one load reads and writes (the name of the file, the two calls
// back into the program that shows the picture, the picture it makes, why it
// made none), the buffered file reader, and the steps that build the picture
// around a loader's pixels.
//
// ---- The loader contract ---------------------------------------------------
//
// A loader is `LoadResult LoadX(LoadContext& load)` (LoadBmp, LoadGif,
// LoadPcx, LoadTga, LoadPng, LoadJpeg); the shell's loader choice
// (LoadChosenFile) picks one by the file's name, fills the context and is
// its only caller in the program. Every loader, a new one too, keeps these
// rules:
//
//   On entry   it releases the context's picture (ReleaseCurrentImage on
//              *load.image) before anything else: the picture before is gone
//              whatever follows. It opens load.fileName and no other file.
//   Every way  it closes the file and gives back every block, table and
//   out        library state it took for itself; only *load.image keeps
//              what the loader made. The live counts after a load are those
//              before it plus the picture's objects.
//   Shown (1): *load.image holds the picture: its header block, its palette
//              (for 1, 4, 8 and 24 bits), its packed DIB and, unless the
//              system refused one, its device bitmap; imagePresent is 1 and
//              load.window was fitted to it. The loader's last step is
//              FinishPackedDib (pixels decoded into the locked packed DIB) or
//              FinishLoad (packed DIB made otherwise); the loader fits the
//              window through nothing else. A file cut short inside its
//              pixels, and a decode the user stopped (HostPumpPendingMessage
//              gave nonzero), are shown with the rows they gave; the rest
//              stays as StartPackedDib zeroed it (colour 0).
//   NoPicture (0): not a picture this loader reads, a file that ends before
//              its first pixel, or memory that could not be had. The loader
//              notes why in load.failure when it knows (NoteLoadFailure:
//              CutShort, OutOfMemory; no note means not a picture it reads),
//              leaves the picture released and does not touch the window:
//              the caller titles it and clears it. Three results stand apart
//              on purpose: a TGA whose pixels are not decoded keeps its black
//              picture of the header's size and fits the window to it; a GIF
//              whose trailer comes before any image gives Shown without a
//              picture, its window titled; and an uncompressed BMP whose
//              pixel memory cannot be had gives Shown with its header block
//              and palette but no packed DIB, the window fitted to its size
//              and nothing painted.
//   After      the caller may assume nothing of the loader's own state: the
//              loader keeps none beyond its return, and the next load starts
//              from a context of its own. The caller reads load.failure for
//              what it tells its user.
#pragma once

#include <cstdint>

#include "platform/win16.h"

struct CurrentImageRecord;

// Sized for the longest path this platform takes; a longer name is a picture
// that cannot be loaded (the name is left empty).
constexpr int CURRENT_FILE_NAME_SIZE = 4096;

// What a load asks of the program that shows the picture; a load calls a
// field that is left null as if it did nothing.
struct LoadHostRecord {
    // Titles the window after the picture's name and sizes it to the picture.
    void (*fitWindowToImage)(HWND window) = nullptr;
    // Handles one waiting message, if any; nonzero once the user has asked
    // for the load to stop.
    int16_t (*pumpPendingMessage)() = nullptr;
};

// What a loader gives back (the contract above).
enum class LoadResult : int16_t {
    NoPicture = 0,
    Shown = 1,
};

// Why a load made no picture, in the words the viewer tells its user. A
// loader says so where it gives up; the first reason a load gives holds. A
// load that fails without giving one met a file it does not read.
enum class LoadFailure : uint8_t {
    None,
    NotAPicture,  // not a picture the loader reads
    CutShort,     // the file ended before what the loader still needed
    OutOfMemory,  // the picture's memory (or its palette) could not be had
    Stopped,      // the user stopped the load before it had a picture: nothing to tell
};

// Everything one load reads and writes beyond its own decoder's state: the
// caller fills the first four, the loader writes the picture and the reason.
struct LoadContext {
    const char* fileName = nullptr;  // the name the loader opens, as the user gave it
    HWND window = 0;                 // the window fitted to the picture
    LoadHostRecord host;             // the calls back into the program that shows the picture
    // CurrentImage: where the picture is made; owned by the caller, which
    // releases it in the end.
    CurrentImageRecord* image = nullptr;
    LoadFailure failure = LoadFailure::None;  // loadFailure: why no picture; None before the load
};

using Loader = LoadResult (*)(LoadContext& load);

// Notes why in load.failure, unless an earlier reason holds.
void NoteLoadFailure(LoadContext& load, LoadFailure why);

// The loaders' way to the two calls: each does nothing (and gives 0) while
// its field is null.
void HostFitWindowToImage(LoadContext& load);
int16_t HostPumpPendingMessage(LoadContext& load);

// ---- The buffered file reader ---------------------------------------------------

constexpr UINT READ_BUFFER_SIZE = 0x8000;  // one _lread per 32 KB

// One per load, in the load's own record: every loader reads through it.
struct FileReaderRecord {
    HFILE file = 0;             // OpenFile's handle for the load's fileName; 0 when closed
    HGLOBAL bufferHandle = 0;   // the read buffer; 0 when freed
    uint8_t* buffer = nullptr;  // the locked read buffer of READ_BUFFER_SIZE bytes; null when freed
    uint16_t readPos = 0;       // 0..READ_BUFFER_SIZE: index of the next byte to hand out
    // Bytes of the buffer not yet handed out: 0..READ_BUFFER_SIZE - readPos.
    uint16_t readBufferLeft = 0;
    // The load that opened it, told when a refill finds the file ended; null
    // for a reader no load opened.
    LoadContext* load = nullptr;
};

// The reader's next byte, 0..255, or -1 at the end of the file (or when the
// reader is closed). Inline so that decoders take bytes straight from the
// buffer; only an empty buffer calls out.
inline int16_t ReadByte(FileReaderRecord& reader);

// Opens load.fileName for load and takes the read buffer, empty
// (readBufferLeft 0); false, and nothing held, when either cannot be had.
bool OpenFileReader(LoadContext& load, FileReaderRecord* reader);
void CloseFileReader(FileReaderRecord* reader);
// The file's next READ_BUFFER_SIZE bytes, fewer at its end, into the buffer
// from its start; gives readBufferLeft, their count (0 at the end, which
// the reader's load notes as a file cut short).
uint16_t RefillFileReader(FileReaderRecord* reader);
// Up to count bytes into destination: what the buffer holds first, the rest
// straight from the file in large reads, so that long runs of bytes skip
// the copy through the buffer. Fewer only at the end of
// the file (or on a read error); gives how many.
uint32_t ReadFileReaderBytes(FileReaderRecord* reader, uint8_t* destination, uint32_t count);
// Up to count bytes into destination through the buffer, refilled as it
// empties: for a header's or a table's short reads. Fewer only at the end of
// the file (or on a read error); gives how many. Unlike ReadByte it notes
// nothing at the end: whether the end cuts the file short is the loader's to
// say.
uint32_t ReadFileReaderBuffered(FileReaderRecord* reader, uint8_t* destination, uint32_t count);
// The file position of the next byte the reader hands out; HFILE_ERROR when
// the file cannot tell it.
LONG FileReaderPosition(const FileReaderRecord* reader);
// The next byte handed out is the one at position from the file's start
// (past the end, the reads that follow give nothing); the buffer's content
// is dropped. False, and the reader as it was, when the file cannot be moved
// there.
bool SeekFileReader(FileReaderRecord* reader, LONG position);
// The file's size in bytes, the reader's position kept; HFILE_ERROR when the
// file cannot tell it (a size a LONG cannot hold).
LONG FileReaderSize(const FileReaderRecord* reader);

inline int16_t ReadByte(FileReaderRecord& reader) {
    if (!reader.buffer) return -1;
    if (reader.readBufferLeft == 0 && RefillFileReader(&reader) == 0) return -1;
    --reader.readBufferLeft;
    return reader.buffer[reader.readPos++];
}

// ---- The picture a loader builds ------------------------------------------------

// The 40-byte header of an uncompressed picture a loader builds: one plane,
// BI_RGB, colors entries in use and all of them important.
BITMAPINFOHEADER MakeInfoHeader(int32_t width, int32_t height, WORD bitCount, uint32_t imageBytes, DWORD colors);

enum class DibStart {
    Ready,          // header block, palette, and the packed DIB locked for its pixels
    NoHeaderBlock,  // nothing was made
    NoPackedDib,    // no packed DIB could be had; the picture is released
};

// The load's picture's header block (header, then colorCount entries of
// colors), its palette, and the packed DIB of the same header and table followed by
// header.biSizeImage zeroed pixel bytes, locked until FinishPackedDib, its
// pixel area in *pixels. A pixel area that does not fit (pixelsFit false)
// gets no packed DIB.
DibStart StartPackedDib(LoadContext& load, const BITMAPINFOHEADER& header, const RGBQUAD* colors, uint16_t colorCount,
                        bool pixelsFit, uint8_t** pixels);
// The table of an 8-bit grey picture: entry v is grey level v.
constexpr uint16_t GREY_TABLE_ENTRIES = 256;
void FillGreyTable(RGBQUAD colors[GREY_TABLE_ENTRIES]);
// The header of an uncompressed packed DIB of width x height pixels at
// bitCount bits with colorCount table entries, and its row size: the one
// place a library loader's picture size is worked out. False, the failure
// told as memory that cannot be had, when the size does not fit in 32 bits
// or in the layer's ceilings, workBytes counting what the library holds
// besides while it decodes.
bool PlanPackedDib(LoadContext& load, uint32_t width, uint32_t height, WORD bitCount, uint16_t colorCount, uint64_t workBytes,
                   BITMAPINFOHEADER* header, uint32_t* rowBytes);
// The way out of a load that decodes row by row, once its file and library
// are given back: a packed DIB that got a row (or whose load the user
// stopped) is finished and shown, Shown; one without a row is released,
// and without a picture the result is NoPicture.
LoadResult EndRowLoad(LoadContext& load, bool built, bool rowsRead);
// Whether a picture of imageBytes pixel bytes, decoded by a library that
// takes workBytes of memory of its own while it runs, stays within the
// layer's memory ceilings (one block, all blocks together). Asked before any
// pixel memory is taken: a header that asks for more than the machine should
// give is refused before the library tries.
bool PixelsWithinCeilings(uint64_t imageBytes, uint64_t workBytes);
// Once the decoder has put its pixels in: the packed DIB unlocked, then
// FinishLoad.
void FinishPackedDib(LoadContext& load);
// The last steps of every load that made a picture: the picture marked
// present, its device bitmap, the window fitted.
void FinishLoad(LoadContext& load);
