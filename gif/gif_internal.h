// What the three parts of the GIF loader share: the read state of the open
// file, the colour table, the description of the image being decoded, the
// LZW decoder's state and tables, and the row output. All of it is static
// and belongs to one load at a time.
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

// ---- The stream (gif_stream.cpp) ---------------------------------------------

constexpr int GIF_MAX_COLORS = 256;

extern FileReaderRecord GifInput;  // the open file and its read buffer

// Entry i: red, green, blue as six-bit values (the file's byte >> 2), 0..63.
// Entries from the file's count on are 0 for every load.
extern uint8_t gifColorTable[GIF_MAX_COLORS][3];

struct GifRasterRecord {
    int16_t width = 0;              // 1..GIF_ROW_BUFFER_SIZE pixels, from the image descriptor
    int16_t height = 0;             // 1..32767 pixels; also the number of DIB rows
    int16_t dibColors = 0;          // 2, 16 or 256 colour-table entries
    int16_t pixelsPerByte = 0;      // 8, 2 or 1
    int16_t log2PixelsPerByte = 0;  // 3, 1 or 0
    uint16_t pixelIndexMask = 0;    // 7, 1 or 0: place of a pixel within its byte
    int16_t strideInPixels = 0;     // width rounded up to 32, 8 or 4 pixels
    int16_t bytesPerRow = 0;        // strideInPixels >> log2PixelsPerByte; a multiple of 4
    uint8_t* bits = nullptr;        // first byte of the pixel area in the locked packed DIB
    int16_t interlaced = 0;         // 0, or 1 when the rows come in the four passes
    int16_t interlacePass = 0;      // 0..3: pass of the row stored next
    int16_t nextRow = 0;            // picture row (0 = top) stored next; height or more once all are out
};
extern GifRasterRecord GifRaster;

// Next byte of the open file, 0..255, or -1 at its end.
int16_t GifReadByte();
// The next count bytes (0..255) into destination, as count calls of
// GifReadByte would give them; 0, or -1 when the file ends first (the bytes
// before its end are stored).
int16_t GifReadBytes(uint8_t* destination, int16_t count);
void GifCloseFile();
// Opens fileNameToOpen and takes the read buffer; 0 (and nothing held) on
// failure. The byte count left in the buffer is set to 0.
int16_t GifOpenFile();
// Fills GifRaster and the packing tables for an image of the given size and
// colour count, rows in stream order from the top, and gives the pixel
// area's size in bytes: the one place where a picture's size is computed. 0
// when this program cannot hold such a picture (width 0 or wider than the
// row buffer, height 0 or above 32767).
int16_t GifSetUpRaster(uint16_t width, uint16_t height, int16_t colorCount, uint32_t* imageBytes);

// ---- The LZW decoder (lzw.cpp) -------------------------------------------------

constexpr int16_t LZW_MAX_CODE_WIDTH = 12;
constexpr int LZW_TABLE_SIZE = 4096;     // codes 0..4095
constexpr int LZW_STACK_SIZE = 4096;     // bytes of one code's string
// The widest row the decoder collects: the widest whose stride, rounded up
// to 32 pixels for 1 bit, still fits strideInPixels' signed 16 bits.
constexpr int GIF_ROW_BUFFER_SIZE = 32736;
constexpr int LZW_SUB_BLOCK_SIZE = 256;  // a sub-block holds at most 255 bytes

// The decoder's and the row output's results that stop the decode: negative,
// so that one test ends it (the byte reader's end of file is -1).
enum LzwOutcome : int16_t {
    LZW_BAD_CODE_SIZE = -20,     // a minimum code size outside 2..9
    GIF_PICTURE_COMPLETE = -30,  // the row output has every row the picture takes
};

struct LzwStateRecord {
    int16_t codeWidth = 0;    // 3..12 bits: width of the next code
    int16_t clearCode = 0;    // 4..512: 2^minCodeSize
    int16_t endCode = 0;      // clearCode + 1
    int16_t firstEntry = 0;   // clearCode + 2: first code that names a table entry
    int16_t nextEntry = 0;    // firstEntry..4096: code of the next table entry
    int16_t codeLimit = 0;    // 8..4096: 2^codeWidth
    uint8_t curByte = 0;      // data byte bits are being taken from
    int16_t unreadBits = 0;   // 0..7 between calls, 8 right after a fetch
    int16_t blockLeft = 0;    // -1..255: bytes of the sub-block not yet fetched
    uint8_t subBlock[LZW_SUB_BLOCK_SIZE] = {};  // the current data sub-block
    int16_t subBlockPos = 0;  // 0..255: next byte of subBlock to fetch
};
extern LzwStateRecord LzwState;

extern const uint32_t lowBitMask[LZW_MAX_CODE_WIDTH + 1];  // entry n = 2^n - 1
extern uint16_t entryPrefix[LZW_TABLE_SIZE];  // code of the entry's string less its last byte
extern uint8_t entryByte[LZW_TABLE_SIZE];     // last byte of the entry's string
// Both take a short string in one 16-byte move, which may read or write up
// to 15 bytes past the string's end: they carry that much to spare.
constexpr int LZW_COPY_SLACK = 16;
extern uint8_t stringStack[LZW_STACK_SIZE + LZW_COPY_SLACK];    // a string, its first byte on top
extern uint8_t rowBuffer[GIF_ROW_BUFFER_SIZE + LZW_COPY_SLACK];  // pixels of the row being collected

// Takes a complete row (count pixel bytes); a negative result stops the
// decode, GIF_PICTURE_COMPLETE once the picture has every row it takes.
// Refers to GifOutputRow.
using GifRowOutput = int16_t (*)(const uint8_t* row, int16_t count);
extern GifRowOutput rowOutput;

// The decoder's state for a new image, tables and sub-block buffer cleared.
void LzwReset(int16_t minCodeSize);
// Next code of codeWidth bits, or the negative value of GifReadByte.
int16_t LzwReadCode();
// 0 at the end code, when the row output has the whole picture, or when the
// data run out or loop; -1 when the file ends before the code size; -20 for
// a code size outside 2..9.
int16_t LzwDecodeImage(int16_t rowWidth);

// ---- The row output (gif_rows.cpp) -------------------------------------------

// packKeepMask[k]: bits of a byte that stay when the pixel at place k is
// stored; packShift[k]: the shift that moves a value to place k. Set for the
// depth of the last GIF load; unused at 8 bits.
extern uint8_t packKeepMask[8];
extern uint8_t packShift[8];

// Stores the row as picture row nextRow and moves nextRow to the row that
// comes next (the next one down, or in an interlaced picture the next of its
// pass or the first of the next pass); 1 when stored, GIF_PICTURE_COMPLETE
// when that was the last row the picture takes, 0 when all were out before.
int16_t GifOutputRow(const uint8_t* row, int16_t count);
int16_t GifStoreRow(int16_t y, int16_t count, const uint8_t* pixels);
void GifStorePixel(int16_t x, int16_t y, uint8_t value);
