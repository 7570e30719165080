// The GIF image data into rows of pixel bytes:
//
//   minimum code size 1    2..9; roots are the codes below 2^size
//   sub-blocks             n (1..255), n bytes of codes, ...; 0 ends them
//
// Codes are packed least significant bit first, start at size + 1 bits and
// grow to 12; the clear code (2^size) starts the table again, the one after
// it ends the data. Rows go to rowOutput as they fill; nothing here knows
// how a picture is stored, and the row output says when it has all it takes.
#include <cstring>

#include "gif/gif_internal.h"

LzwStateRecord LzwState;
const uint32_t lowBitMask[LZW_MAX_CODE_WIDTH + 1] = {0x000, 0x001, 0x003, 0x007, 0x00F, 0x01F, 0x03F,
                                                     0x07F, 0x0FF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
uint16_t entryPrefix[LZW_TABLE_SIZE];
uint8_t entryByte[LZW_TABLE_SIZE];
uint8_t stringStack[LZW_STACK_SIZE + LZW_COPY_SLACK];
uint8_t rowBuffer[GIF_ROW_BUFFER_SIZE + LZW_COPY_SLACK];
GifRowOutput rowOutput = GifOutputRow;

namespace {

constexpr int16_t LZW_MIN_CODE_SIZE = 2;
constexpr int16_t LZW_MAX_CODE_SIZE = 9;
// Clear codes give no pixels, so data of nothing else (sub-blocks of length
// 0 repeat a byte for every byte of the file) would be read to the file's
// end. A sound stream gives a pixel after every clear code but one before
// its end code; past this many clear codes more than pixels the data are
// taken to be over, which bounds a decode by the picture's size.
constexpr int64_t LZW_SPARE_CLEAR_CODES = 4096;

// Puts the next data byte into curByte; 0, or the negative value of the
// byte reader. A sub-block of length 0 met here does not end the data: the
// byte taken is whatever stands first in subBlock (0 when this image has not
// filled it yet), and the next fetch reads the following byte of the file as
// a new length.
int16_t LzwFetchByte() {
    LzwStateRecord& s = LzwState;
    if (s.blockLeft <= 0) {
        s.subBlockPos = 0;
        s.blockLeft = GifReadByte();
        if (s.blockLeft < 0) return s.blockLeft;
        if (int16_t r = GifReadBytes(s.subBlock, s.blockLeft); r < 0) return r;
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
    // Every image starts from the state of a fresh start: a damaged stream
    // can reach entries it never wrote and the sub-block buffer before it
    // filled it, and must not find an earlier file's bytes there.
    s.curByte = 0;
    s.subBlockPos = 0;
    std::memset(s.subBlock, 0, sizeof s.subBlock);
    std::memset(entryPrefix, 0, sizeof entryPrefix);
    std::memset(entryByte, 0, sizeof entryByte);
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

// The decode keeps the bit reader and the table's bounds in locals: every
// byte it stores into the stack or the row could otherwise be taken for a
// change of LzwState and make the compiler read it all again. It reads the
// codes as LzwReadCode does, going to the file only when a code needs a
// byte the sub-block does not hold, and hands its state back to LzwState
// whenever it calls out.
int16_t LzwDecodeImage(int16_t rowWidth) {
    // The loader refuses such widths; the row buffer is guarded here all the same.
    if (rowWidth <= 0 || rowWidth > GIF_ROW_BUFFER_SIZE) return 0;
    int16_t minCodeSize = GifReadByte();
    if (minCodeSize < 0) return minCodeSize;
    if (minCodeSize < LZW_MIN_CODE_SIZE || minCodeSize > LZW_MAX_CODE_SIZE) return LZW_BAD_CODE_SIZE;

    LzwStateRecord& s = LzwState;
    LzwReset(minCodeSize);
    const int clearCode = s.clearCode;
    const int endCode = s.endCode;
    const int firstEntry = s.firstEntry;
    int codeWidth = s.codeWidth;
    int codeLimit = s.codeLimit;
    int nextEntry = s.nextEntry;
    // The bits fetched and not yet taken, lowest first.
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    int blockLeft = s.blockLeft;
    int subBlockPos = s.subBlockPos;

    auto saveState = [&] {
        s.codeWidth = static_cast<int16_t>(codeWidth);
        s.codeLimit = static_cast<int16_t>(codeLimit);
        s.nextEntry = static_cast<int16_t>(nextEntry);
        s.blockLeft = static_cast<int16_t>(blockLeft);
        s.subBlockPos = static_cast<int16_t>(subBlockPos);
        // Bits taken early from subBlock stay with the decode: the next
        // one starts from LzwReset.
        if (bitCount < 8) {
            s.unreadBits = static_cast<int16_t>(bitCount);
            s.curByte = static_cast<uint8_t>(bitBuffer << (8 - bitCount));
        }
    };
    // The next code, or the byte reader's negative value.
    auto readCode = [&]() -> int {
        // Two bytes at a time while the sub-block holds them: bytes already
        // in subBlock can be taken early, the next sub-block's length only
        // when a code needs it.
        if (bitCount < codeWidth && blockLeft >= 2) {
            bitBuffer |= static_cast<uint32_t>(s.subBlock[subBlockPos] | s.subBlock[subBlockPos + 1] << 8) << bitCount;
            subBlockPos += 2;
            blockLeft -= 2;
            bitCount += 16;
        }
        while (bitCount < codeWidth) {
            uint32_t byte;
            if (blockLeft > 0) {
                byte = s.subBlock[subBlockPos++];
                --blockLeft;
            } else {
                s.blockLeft = static_cast<int16_t>(blockLeft);
                s.subBlockPos = static_cast<int16_t>(subBlockPos);
                int16_t r = LzwFetchByte();
                blockLeft = s.blockLeft;
                subBlockPos = s.subBlockPos;
                if (r < 0) return r;
                byte = s.curByte;
            }
            bitBuffer |= byte << bitCount;
            bitCount += 8;
        }
        int code = static_cast<int>(bitBuffer & lowBitMask[codeWidth]);
        bitBuffer >>= codeWidth;
        bitCount -= codeWidth;
        return code;
    };

    // A stream that does not open with a clear code starts from code 0.
    int prevCode = 0;
    uint8_t prevFirstByte = 0;
    // The stack grows downwards from its end, so that a string, pushed last
    // byte first, lies in its own order from the top up and leaves in runs.
    uint8_t* const stackEnd = stringStack + LZW_STACK_SIZE;
    // A damaged stream can give an entry a prefix that leads back to itself:
    // the walk stops here, keeping room for the root byte, and the decode
    // ends as if the data had run out.
    uint8_t* const stackFloor = stringStack + 1;
    uint8_t* rowPos = rowBuffer;
    int pixelsLeft = rowWidth;
    int64_t rowsOut = 0;
    int64_t clearCodes = 0;
    // Pixels handed over or collected, against which the clear codes are held.
    auto clearCodeAllowed = [&] {
        ++clearCodes;
        return clearCodes <= rowsOut * rowWidth + (rowWidth - pixelsLeft) + LZW_SPARE_CLEAR_CODES;
    };

    for (;;) {
        int code = readCode();
        if (code < 0 || code == endCode) break;
        uint8_t* top = stackEnd;
        if (code == clearCode) {
            codeWidth = minCodeSize + 1;
            nextEntry = firstEntry;
            codeLimit = 1 << codeWidth;
            do {
                if (!clearCodeAllowed()) {
                    saveState();
                    return 0;
                }
                code = readCode();
            } while (code == clearCode);
            if (code < 0 || code == endCode) break;
            // The table is empty: anything but a root is taken as code 0.
            if (code >= nextEntry) code = 0;
            prevCode = code;
            prevFirstByte = static_cast<uint8_t>(code);
            *--top = static_cast<uint8_t>(code);
        } else {
            int thisCode = code;
            // The code the next entry will get, or in a damaged stream one
            // beyond it: the previous string and its own first byte.
            if (code >= nextEntry) {
                *--top = prevFirstByte;
                code = prevCode;
            }
            while (code >= firstEntry) {
                if (top <= stackFloor) {
                    saveState();
                    return 0;
                }
                *--top = entryByte[code];
                code = entryPrefix[code];
            }
            auto first = static_cast<uint8_t>(code);
            *--top = first;
            if (nextEntry < codeLimit) {
                prevFirstByte = first;
                entryByte[nextEntry] = first;
                entryPrefix[nextEntry] = static_cast<uint16_t>(prevCode);
                ++nextEntry;
                prevCode = thisCode;
            }
            if (nextEntry >= codeLimit && codeWidth < LZW_MAX_CODE_WIDTH) {
                codeLimit *= 2;
                ++codeWidth;
            }
        }
        // A row boundary may fall anywhere in the string, and the rest opens
        // the next row: the string leaves in runs of what the row still takes.
        auto length = static_cast<int>(stackEnd - top);
        if (length < pixelsLeft) {
            if (length <= LZW_COPY_SLACK)
                std::memcpy(rowPos, top, LZW_COPY_SLACK);
            else
                std::memcpy(rowPos, top, static_cast<size_t>(length));
            rowPos += length;
            pixelsLeft -= length;
            continue;
        }
        while (length >= pixelsLeft) {
            std::memcpy(rowPos, top, static_cast<size_t>(pixelsLeft));
            top += pixelsLeft;
            length -= pixelsLeft;
            int16_t r = rowOutput(rowBuffer, static_cast<int16_t>(rowWidth));
            if (r < 0) {
                saveState();
                return r == GIF_PICTURE_COMPLETE ? 0 : r;
            }
            ++rowsOut;
            rowPos = rowBuffer;
            pixelsLeft = rowWidth;
        }
        std::memcpy(rowPos, top, static_cast<size_t>(length));
        rowPos += length;
        pixelsLeft -= length;
    }
    saveState();
    return 0;
}
