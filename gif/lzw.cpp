// The GIF image data into rows of pixel bytes:
//
//   minimum code size 1    2..9; roots are the codes below 2^size
//   sub-blocks             n (1..255), n bytes of codes, ...; 0 ends them
//
// Codes are packed least significant bit first, start at size + 1 bits and
// grow to 12; the clear code (2^size) starts the table again, the one after
// it ends the data. Rows go to rowOutput as they fill; nothing here knows
// how a picture is stored.
#include "gif/gif_internal.h"

LzwStateRecord LzwState;
const uint32_t lowBitMask[LZW_MAX_CODE_WIDTH + 1] = {0x000, 0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F,
                                                     0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
uint16_t entryPrefix[LZW_TABLE_SIZE];
uint8_t entryByte[LZW_TABLE_SIZE];
uint8_t stringStack[LZW_STACK_SIZE];
uint8_t rowBuffer[GIF_ROW_BUFFER_SIZE];
GifRowOutput rowOutput = GifOutputRow;

namespace {

constexpr int16_t LZW_MIN_CODE_SIZE = 2;
constexpr int16_t LZW_MAX_CODE_SIZE = 9;

// Puts the next data byte into curByte; 0, or the negative value of the
// byte reader. A sub-block of length 0 met here does not end the data: the
// byte taken is whatever stands first in subBlock, and the next fetch reads
// the following byte of the file as a new length.
int16_t LzwFetchByte() {
    LzwStateRecord& s = LzwState;
    if (s.blockLeft <= 0) {
        s.subBlockPos = 0;
        s.blockLeft = GifReadByte();
        if (s.blockLeft < 0) return s.blockLeft;
        for (int16_t i = 0; i < s.blockLeft; ++i) {
            int16_t b = GifReadByte();
            if (b < 0) return b;
            s.subBlock[i] = static_cast<uint8_t>(b);
        }
    }
    s.curByte = s.subBlock[s.subBlockPos++];
    --s.blockLeft;
    return 0;
}

}  // namespace

void LzwReset(int16_t minCodeSize) {
    LzwStateRecord& s = LzwState;
    s.codeWidth = static_cast<int16_t>(minCodeSize + 1);
    s.codeLimit = static_cast<int16_t>(1 << s.codeWidth);
    s.clearCode = static_cast<int16_t>(1 << minCodeSize);
    s.endCode = static_cast<int16_t>(s.clearCode + 1);
    s.firstEntry = static_cast<int16_t>(s.clearCode + 2);
    s.nextEntry = s.firstEntry;
    s.unreadBits = 0;
    s.blockLeft = 0;
}

int16_t LzwReadCode() {
    LzwStateRecord& s = LzwState;
    if (s.unreadBits == 0) {
        if (int16_t r = LzwFetchByte(); r < 0) return r;
        s.unreadBits = 8;
    }
    uint32_t value = static_cast<uint32_t>(s.curByte) >> (8 - s.unreadBits);
    while (s.unreadBits < s.codeWidth) {
        if (int16_t r = LzwFetchByte(); r < 0) return r;
        value |= static_cast<uint32_t>(s.curByte) << s.unreadBits;
        s.unreadBits = static_cast<int16_t>(s.unreadBits + 8);
    }
    s.unreadBits = static_cast<int16_t>(s.unreadBits - s.codeWidth);
    return static_cast<int16_t>(value & lowBitMask[s.codeWidth]);
}

int16_t LzwDecodeImage(int16_t rowWidth) {
    // The loader refuses such widths; the row buffer is guarded here all the same.
    if (rowWidth <= 0 || rowWidth > GIF_ROW_BUFFER_SIZE) return 0;
    int16_t minCodeSize = GifReadByte();
    if (minCodeSize < 0) return minCodeSize;
    if (minCodeSize < LZW_MIN_CODE_SIZE || minCodeSize > LZW_MAX_CODE_SIZE) return LZW_BAD_CODE_SIZE;

    LzwStateRecord& s = LzwState;
    LzwReset(minCodeSize);
    // A stream that does not open with a clear code starts from code 0.
    int16_t prevCode = 0;
    uint8_t prevFirstByte = 0;
    int top = 0;
    uint8_t* rowPos = rowBuffer;
    int16_t pixelsLeft = rowWidth;

    for (;;) {
        int16_t code = LzwReadCode();
        if (code < 0 || code == s.endCode) return 0;
        if (code == s.clearCode) {
            s.codeWidth = static_cast<int16_t>(minCodeSize + 1);
            s.nextEntry = s.firstEntry;
            s.codeLimit = static_cast<int16_t>(1 << s.codeWidth);
            do {
                code = LzwReadCode();
                if (code < 0 || code == s.endCode) return 0;
            } while (code == s.clearCode);
            // The table is empty: anything but a root is taken as code 0.
            if (code >= s.nextEntry) code = 0;
            prevCode = code;
            prevFirstByte = static_cast<uint8_t>(code);
            stringStack[top++] = static_cast<uint8_t>(code);
        } else {
            int16_t thisCode = code;
            // The code the next entry will get, or in a damaged stream one
            // beyond it: the previous string and its own first byte.
            if (code >= s.nextEntry) {
                stringStack[top++] = prevFirstByte;
                code = prevCode;
            }
            while (code >= s.firstEntry) {
                // A damaged stream can give an entry a prefix that leads
                // back to itself: end the data as if they had run out,
                // keeping room for the root byte.
                if (top >= LZW_STACK_SIZE - 1) return 0;
                stringStack[top++] = entryByte[code];
                code = static_cast<int16_t>(entryPrefix[code]);
            }
            auto first = static_cast<uint8_t>(code);
            stringStack[top++] = first;
            if (s.nextEntry < s.codeLimit) {
                prevFirstByte = first;
                entryByte[s.nextEntry] = first;
                entryPrefix[s.nextEntry] = static_cast<uint16_t>(prevCode);
                ++s.nextEntry;
                prevCode = thisCode;
            }
            if (s.nextEntry >= s.codeLimit && s.codeWidth < LZW_MAX_CODE_WIDTH) {
                s.codeLimit = static_cast<int16_t>(s.codeLimit * 2);
                ++s.codeWidth;
            }
        }
        // The stack holds the string last byte first; a row boundary may
        // fall anywhere in it, and the rest opens the next row.
        while (top > 0) {
            *rowPos++ = stringStack[--top];
            if (--pixelsLeft == 0) {
                int16_t r = rowOutput(rowBuffer, static_cast<int16_t>(rowPos - rowBuffer));
                if (r < 0) return r;
                rowPos = rowBuffer;
                pixelsLeft = rowWidth;
            }
        }
    }
}
