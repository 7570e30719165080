// SPDX-License-Identifier: MIT
// What the three parts of the GIF loader share: the read state of the open
// file, the colour table, the description of the image being decoded, the
// LZW decoder's state and tables, and the row output. All of it lives in
// one GifLoad that a load makes and hands to each part.
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

// ---- The stream (gif_stream.cpp) ---------------------------------------------

constexpr int GIF_MAX_COLORS = 256;

struct GifLoad;

// The picture keeps the first GIF_MAX_SIDE rows and columns of a larger
// image, as every other format does.
constexpr int32_t GIF_MAX_SIDE = 32767;

struct GifRasterRecord {
    int32_t streamWidth = 0;        // 1..65535 pixels a row in the stream, from the image descriptor
    int32_t streamHeight = 0;       // 1..65535 rows in the stream
    int16_t width = 0;              // 1..GIF_MAX_SIDE: the DIB's columns, the stream's first
    int16_t height = 0;             // 1..GIF_MAX_SIDE: the DIB's rows, the stream's first
    int16_t dibColors = 0;          // 2, 16 or 256 colour-table entries
    int16_t pixelsPerByte = 0;      // 8, 2 or 1
    int16_t log2PixelsPerByte = 0;  // 3, 1 or 0
    int32_t strideInPixels = 0;     // width rounded up to 32, 8 or 4 pixels
    int32_t bytesPerRow = 0;        // strideInPixels >> log2PixelsPerByte; a multiple of 4
    uint8_t* bits = nullptr;        // first byte of the pixel area in the locked packed DIB
    int16_t interlaced = 0;         // 0, or 1 when the rows come in the four passes
    int16_t interlacePass = 0;      // 0..3: pass of the row stored next
    int32_t nextRow = 0;            // stream row (0 = top) stored next; streamHeight or more once all are out
};

void GifCloseFile(GifLoad& load);
// Opens the context's file and takes the read buffer; 0 (and nothing held) on
// failure. The byte count left in the buffer is set to 0.
int16_t GifOpenFile(LoadContext& context, GifLoad& load);
// Fills GifRaster and the packing tables for an image of the given size and
// colour count, rows in stream order from the top, and gives the pixel
// area's size in bytes: the one place where a picture's size is computed. 0
// when there is no picture (width or height 0) or its size does not fit.
int16_t GifSetUpRaster(GifRasterRecord& raster, uint16_t width, uint16_t height, int16_t colorCount, uint32_t* imageBytes);

// ---- The LZW decoder (lzw.cpp) -------------------------------------------------

constexpr int16_t LZW_MAX_CODE_WIDTH = 12;
constexpr int LZW_TABLE_SIZE = 4096;     // codes 0..4095
constexpr int LZW_STACK_SIZE = 4096;     // bytes of one code's string
// The widest row the decoder collects: the widest the descriptor gives.
constexpr int GIF_ROW_BUFFER_SIZE = 65535;
constexpr int LZW_SUB_BLOCK_SIZE = 256;  // a sub-block holds at most 255 bytes
// Code bytes gathered from the sub-blocks ahead of the codes that take them.
constexpr int LZW_CODE_BUFFER_SIZE = 4096;
// Bytes of its string's end that a table entry carries and that one store
// writes; a string leaves in pieces of this many bytes.
constexpr int LZW_PIECE = 8;

// The decoder's and the row output's results that stop the decode: negative,
// so that one test ends it (the byte reader's end of file is -1).
enum LzwOutcome : int16_t {
    LZW_BAD_CODE_SIZE = -20,     // a minimum code size outside 1..11: no picture
    GIF_PICTURE_COMPLETE = -30,  // the row output has every row the picture takes
};

// The data sub-blocks, length bytes taken out: the bytes the codes are read
// from. A sub-block of length 0 does not end the data: it gives one byte,
// the first byte of the last sub-block that had any (0 before one). The
// bytes end before the first sub-block the file does not hold whole.
struct LzwStateRecord {
    uint8_t codeBytes[LZW_CODE_BUFFER_SIZE] = {};  // the bytes gathered, not yet all taken
    uint8_t emptyBlockByte = 0;  // what a sub-block of length 0 gives
    int16_t dataEnded = 0;       // 1 once a sub-block was not there whole
};

// A table entry: what a code's string is, held two ways. As the table is
// built, the code of the string less its last byte, and that byte (the
// tail's last); a damaged stream is decoded from these alone. And for the
// strings of a well-formed stream, ready to be written: the length, the first
// byte, the last 1..8 bytes (the tail) and the code of the string in front
// of the tail, whose length is a multiple of 8. The clear and end codes
// have a length no row can take, so that they leave the common path.
struct LzwEntry {
    uint64_t tail = 0;         // the tail's bytes, the first lowest; 0 above them
    uint32_t span = 0;         // bits 0..15: length - 1 (0..4095); 16..31: code in front of the tail
    uint16_t prefix = 0;       // 0..4095: code of the string less its last byte
    uint8_t first = 0;         // the string's first byte
};
// A string is written in 8-byte stores, and a short one leaves the stack
// in one 16-byte move: the row and the stack carry that much to spare.
constexpr int LZW_COPY_SLACK = 16;

// Everything one load reads and writes, about 140 KB: the loader keeps it on
// its stack, so nothing is left over from one file to the next.
struct GifLoad {
    // An image reads only the entries it wrote itself: the others stand for
    // prefix 0 and byte 0, whatever an earlier image left in them. First, so
    // that the decode's inner loop reaches the table and the load through
    // one register.
    LzwEntry lzwTable[LZW_TABLE_SIZE] = {};
    FileReaderRecord GifInput;  // the open file and its read buffer
    // Entry i: red, green, blue as six-bit values (the file's byte >> 2), 0..63.
    // Entries from the file's count on are 0.
    uint8_t gifColorTable[GIF_MAX_COLORS][3] = {};
    GifRasterRecord GifRaster;
    LzwStateRecord LzwState;
    uint8_t stringStack[LZW_STACK_SIZE + LZW_COPY_SLACK] = {};    // a string being written or split
    uint8_t rowBuffer[GIF_ROW_BUFFER_SIZE + LZW_COPY_SLACK] = {};  // pixels of the row being collected
};

// 0 at the end code, when the row output has the whole picture, or when the
// data run out or loop; -1 when the file ends before the code size; -20 for
// a code size outside 1..11. Complete rows go to GifOutputRow.
int16_t LzwDecodeImage(GifLoad& load, int32_t rowWidth);

// ---- The row output (gif_rows.cpp) -------------------------------------------

// Stores the row as stream row nextRow and moves nextRow to the row that
// comes next (the next one down, or in an interlaced picture the next of its
// pass or the first of the next pass); 1 when stored or left out below the
// picture, GIF_PICTURE_COMPLETE when that was the last row the picture
// takes, 0 when all were out before.
int16_t GifOutputRow(GifRasterRecord& raster, const uint8_t* row, int32_t count);
// The first count pixels (up to the width) as picture row y, at the
// picture's depth; 0 when y is outside the picture, else 1.
int16_t GifStoreRow(const GifRasterRecord& raster, int32_t y, int32_t count, const uint8_t* pixels);
