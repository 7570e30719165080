// SPDX-License-Identifier: MIT
// The GIF image data into rows of pixel bytes:
//
//   minimum code size 1    1..11; roots are the codes below 2^size
//   sub-blocks             n (1..255), n bytes of codes, ...; 0 ends them
//
// Codes are packed least significant bit first, start at size + 1 bits and
// grow to 12; the clear code (2^size) starts the table again, the end of
// information code (the one after it) ends the data. Rows go to GifOutputRow as they fill; nothing here knows
// how a picture is stored, and the row output says when it has all it takes.
//
// While every code names an entry already made or the one made next, each
// entry knows its string's length and last 8 bytes or fewer (its tail), and
// strings leave in 8-byte pieces. The first code beyond the next entry
// makes later strings depend on entries not yet written, or written before
// the last clear code, as they stand when a code comes: from there to the
// next clear code the strings are walked byte by byte through the prefix
// codes, with a guard against prefixes that lead back to themselves.
#include <cstring>

#include "gif/gif_internal.h"
#include "platform/byte_order.h"

namespace {

// Sizes 1, 10 and 11 are outside the format's rule but are written, and
// other decoders read them; 12 would need 13-bit codes and a table with no
// room for a single entry.
constexpr int16_t LZW_MIN_CODE_SIZE = 1;
constexpr int16_t LZW_MAX_CODE_SIZE = 11;
// Clear codes give no pixels, so data of nothing else (sub-blocks of length
// 0 repeat a byte for every byte of the file) would be read to the file's
// end. A well-formed stream gives a pixel after every clear code but one before
// its end code; past this many clear codes more than pixels the data are
// taken to be over, which bounds a decode by the picture's size.
constexpr int64_t LZW_SPARE_CLEAR_CODES = 4096;

// The fields of an entry's span.
constexpr int SPAN_TAIL_PREFIX = 16;
constexpr uint32_t SPAN_LENGTH_MASK = 0xFFFF;
// A length no row takes: the clear and end codes' mark.
constexpr uint32_t SPAN_NOT_A_STRING = 0xFFFF;

unsigned SpanLengthLess1(uint32_t span) { return span & SPAN_LENGTH_MASK; }
unsigned SpanTailPrefix(uint32_t span) { return span >> SPAN_TAIL_PREFIX; }
// The string's last byte: the tail's last.
uint8_t EntryLast(const LzwEntry& e) {
    return static_cast<uint8_t>(e.tail >> (8 * (SpanLengthLess1(e.span) & (LZW_PIECE - 1))));
}

// The roots and the clear and end codes for a new image. The other entries
// are not cleared: an image reads only those it wrote (entriesWritten), so
// an earlier file's entries are never seen.
void LzwReset(GifLoad& load, int16_t minCodeSize) {
    load.LzwState.emptyBlockByte = 0;
    load.LzwState.dataEnded = 0;
    LzwEntry* const lzwTable = load.lzwTable;
    // Above 8 bits, a root's byte is the low 8 bits of its code.
    const int clearCode = 1 << minCodeSize;
    for (int root = 0; root < clearCode; ++root) {
        auto byte = static_cast<uint8_t>(root);
        lzwTable[root] = LzwEntry{byte, 0, 0, byte};
    }
    lzwTable[clearCode] = LzwEntry{0, SPAN_NOT_A_STRING, 0, 0};
    lzwTable[clearCode + 1] = LzwEntry{0, SPAN_NOT_A_STRING, 0, 0};
}

// Moves the bytes from `from` to `end` to the front of the code bytes and
// appends the bytes of whole sub-blocks behind them while the room left
// takes one more; gives the count of bytes then held. Once a sub-block is
// not there whole, no more are read and its bytes are none of the data.
int LzwGatherCodeBytes(GifLoad& load, const uint8_t* from, const uint8_t* end) {
    LzwStateRecord& s = load.LzwState;
    int held = static_cast<int>(end - from);
    std::memmove(s.codeBytes, from, static_cast<size_t>(held));
    while (!s.dataEnded && held <= LZW_CODE_BUFFER_SIZE - LZW_SUB_BLOCK_SIZE) {
        const int16_t length = ReadByte(load.GifInput);
        if (length < 0) {
            s.dataEnded = 1;
        } else if (length == 0) {
            s.codeBytes[held++] = s.emptyBlockByte;
        } else if (ReadFileReaderBytes(&load.GifInput, s.codeBytes + held, static_cast<uint32_t>(length)) <
                   static_cast<uint32_t>(length)) {
            s.dataEnded = 1;
        } else {
            s.emptyBlockByte = s.codeBytes[held];
            held += length;
        }
    }
    return held;
}

// Entry `code` as the string of `prefix` followed by `byte`: one longer,
// the same first byte, and the byte in the tail, or if the prefix's tail is
// full, in a tail of its own behind the prefix's whole string.
inline void DefineEntry(LzwEntry* lzwTable, size_t code, size_t prefix, uint8_t byte) {
    const LzwEntry& p = lzwTable[prefix];
    LzwEntry& e = lzwTable[code];
    const uint32_t span = p.span + 1;
    const unsigned place = SpanLengthLess1(span) & (LZW_PIECE - 1);
    e.prefix = static_cast<uint16_t>(prefix);
    e.first = p.first;
    if (place) {
        e.span = span;
        e.tail = p.tail | static_cast<uint64_t>(byte) << (8 * place);
    } else {
        e.span = SpanLengthLess1(span) | static_cast<uint32_t>(prefix) << SPAN_TAIL_PREFIX;
        e.tail = byte;
    }
}

// The string of a code of a well-formed stream into out: the tail first, then
// the pieces in front of it from the back. Up to 7 bytes past the string's
// end are written too.
inline void WritePieces(const LzwEntry* lzwTable, uint8_t* out, const LzwEntry& e) {
    uint8_t* piece = out + (SpanLengthLess1(e.span) & ~static_cast<unsigned>(LZW_PIECE - 1));
    std::memcpy(piece, &e.tail, LZW_PIECE);
    const LzwEntry* front = &e;
    while (piece != out) {
        front = &lzwTable[SpanTailPrefix(front->span)];
        piece -= LZW_PIECE;
        std::memcpy(piece, &front->tail, LZW_PIECE);
    }
}

// How a run of codes stopped.
enum class LzwStop {
    ClearCode,  // the table starts again
    Damaged,    // a code beyond the next entry: strings are walked from here
    Full,       // the table has every entry: codes add none until a clear code
    End,        // the end code, the data run out or loop, or the picture is complete
};

// The bits taken from the code bytes and not yet read, lowest first; bits
// above count are those of the bytes that follow, or 0.
struct LzwBits {
    uint64_t buffer = 0;
    int count = 0;                 // 0..63
    const uint8_t* in = nullptr;   // next code byte in LzwState.codeBytes
    const uint8_t* end = nullptr;  // end of the bytes gathered
};

// The decode of one image, as a run of codes leaves it for the next.
struct LzwDecoder {
    GifLoad* load = nullptr;  // the load whose tables, buffers and file the decode uses
    int clearCode = 0;   // 4..512: 2^minCodeSize
    int endCode = 0;     // clearCode + 1; also what the reader gives when the data end
    int firstEntry = 0;  // clearCode + 2: first code that names a table entry
    int startWidth = 0;  // minCodeSize + 1
    int codeWidth = 0;   // 3..12 bits: width of the next code
    int codeLimit = 0;   // 8..4096: 2^codeWidth
    int nextEntry = 0;   // firstEntry..4096: code of the next table entry
    int entriesWritten = 0;  // firstEntry..4096: entries this image has written lie below
    int prevCode = 0;    // the code before, whose string the next entry extends
    uint8_t prevFirstByte = 0;  // first byte of the string written last
    LzwBits bits;
    int rowWidth = 0;           // 1..GIF_ROW_BUFFER_SIZE
    uint8_t* rowPos = nullptr;  // next pixel of rowBuffer
    int64_t rowsOut = 0;        // rows handed to the row output
    int64_t clearCodes = 0;
};

// Whole bytes up to 56 or more bits; what the last byte loaded holds
// beyond them is taken again next time. Needs a piece of bytes at in.
inline void LzwLoadPiece(uint64_t& buffer, int& count, const uint8_t*& in) {
    uint64_t piece;
    std::memcpy(&piece, in, sizeof piece);
    buffer |= piece << count;
    in += (63 - count) >> 3;
    count |= 56;
}

// Tops the bits up to at least need once less than a piece of code bytes
// is left: gathers more sub-blocks, and near the end of the data takes what
// is there byte by byte. False when the data end first.
[[gnu::noinline]] bool LzwRefill(GifLoad& load, LzwBits& b, int need) {
    b.end = load.LzwState.codeBytes + LzwGatherCodeBytes(load, b.in, b.end);
    b.in = load.LzwState.codeBytes;
    if (b.end - b.in >= LZW_PIECE) {
        LzwLoadPiece(b.buffer, b.count, b.in);
        return true;
    }
    while (b.in < b.end && b.count < need) {
        b.buffer |= static_cast<uint64_t>(*b.in++) << b.count;
        b.count += 8;
    }
    return b.count >= need;
}

// The next code of width bits (mask 2^width - 1), or endCode when the data end first.
inline size_t LzwReadCode(GifLoad& load, uint64_t& buffer, int& count, const uint8_t*& in, const uint8_t*& end, int width,
                          size_t mask, size_t endCode) {
    if (count < width) {
        if (end - in >= LZW_PIECE) {
            LzwLoadPiece(buffer, count, in);
        } else {
            LzwBits b{buffer, count, in, end};
            bool more = LzwRefill(load, b, width);
            buffer = b.buffer;
            count = b.count;
            in = b.in;
            end = b.end;
            if (!more) return endCode;
        }
    }
    auto code = static_cast<size_t>(buffer & mask);
    buffer >>= width;
    count -= width;
    return code;
}

int LzwReadCode(LzwDecoder& d) {
    return static_cast<int>(LzwReadCode(*d.load, d.bits.buffer, d.bits.count, d.bits.in, d.bits.end, d.codeWidth,
                                        static_cast<size_t>(d.codeLimit - 1), static_cast<size_t>(d.endCode)));
}

// A row boundary may fall anywhere in a string, and the rest opens the
// next row: the string leaves in runs of what the row still takes. Gives
// the row position after it, or null once the row output has the whole
// picture.
[[gnu::noinline]] uint8_t* LzwWriteAcrossRows(GifLoad& load, const uint8_t* string, int length, uint8_t* rowPos, int rowWidth,
                                              int64_t& rowsOut) {
    uint8_t* const rowBuffer = load.rowBuffer;
    uint8_t* const rowEnd = rowBuffer + rowWidth;
    while (length >= rowEnd - rowPos) {
        auto take = static_cast<int>(rowEnd - rowPos);
        std::memcpy(rowPos, string, static_cast<size_t>(take));
        string += take;
        length -= take;
        if (GifOutputRow(load.GifRaster, rowBuffer, rowWidth) < 0) return nullptr;
        ++rowsOut;
        rowPos = rowBuffer;
    }
    std::memcpy(rowPos, string, static_cast<size_t>(length));
    return rowPos + length;
}

// The string of a code of a well-formed stream, not the clear or end code, that
// the row may not hold. Null as for LzwWriteAcrossRows.
[[gnu::noinline]] uint8_t* LzwWriteLongString(GifLoad& load, int code, uint8_t* rowPos, int rowWidth,
                                              int64_t& rowsOut) {
    const LzwEntry& e = load.lzwTable[code];
    unsigned lengthLess1 = SpanLengthLess1(e.span);
    if (lengthLess1 + 1 < static_cast<unsigned>(load.rowBuffer + rowWidth - rowPos)) {
        WritePieces(load.lzwTable, rowPos, e);
        return rowPos + lengthLess1 + 1;
    }
    WritePieces(load.lzwTable, load.stringStack, e);
    return LzwWriteAcrossRows(load, load.stringStack, static_cast<int>(lengthLess1 + 1), rowPos, rowWidth, rowsOut);
}

// Codes whose strings are all whole in the table's tails, up to a clear
// code, the end, a code beyond the next entry, or a full table. The run
// keeps the decoder in locals: every byte it stores into a row could
// otherwise be taken for a change of them and make the compiler read them
// all again.
LzwStop LzwDecodeWellFormed(LzwDecoder& d) {
    GifLoad& load = *d.load;
    LzwEntry* const lzwTable = load.lzwTable;
    // Codes as size_t: they index the table without a sign to extend.
    const auto clearCode = static_cast<size_t>(d.clearCode);
    const auto endCode = static_cast<size_t>(d.endCode);
    int codeWidth = d.codeWidth;
    auto codeLimit = static_cast<size_t>(d.codeLimit);
    auto nextEntry = static_cast<size_t>(d.nextEntry);
    auto prevCode = static_cast<size_t>(d.prevCode);
    uint64_t buffer = d.bits.buffer;
    int count = d.bits.count;
    const uint8_t* in = d.bits.in;
    const uint8_t* end = d.bits.end;
    const int rowWidth = d.rowWidth;
    uint8_t* rowPos = d.rowPos;
    // Where a string that ends inside the row starts at the latest, as an
    // address: a string's length added to a position may point past the
    // row buffer.
    const uintptr_t rowLast = reinterpret_cast<uintptr_t>(load.rowBuffer + rowWidth - 1);
    LzwStop stop;
    for (;;) {
        size_t code = LzwReadCode(load, buffer, count, in, end, codeWidth, codeLimit - 1, endCode);
        if (code < nextEntry) {
            const LzwEntry& e = lzwTable[code];
            unsigned lengthLess1 = SpanLengthLess1(e.span);
            const uint8_t first = e.first;
            if (reinterpret_cast<uintptr_t>(rowPos) + lengthLess1 < rowLast) {
                WritePieces(lzwTable, rowPos, e);
                rowPos += lengthLess1 + 1;
            } else if (code == clearCode) {
                stop = LzwStop::ClearCode;
                break;
            } else if (code == endCode) {
                stop = LzwStop::End;
                break;
            } else if (!(rowPos = LzwWriteLongString(load, static_cast<int>(code), rowPos, rowWidth, d.rowsOut))) {
                stop = LzwStop::End;
                break;
            }
            DefineEntry(lzwTable, nextEntry, prevCode, first);
        } else {
            // The KwKwK case: the code of the entry not yet made (or, in a
            // damaged stream, one beyond it) stands for the previous string
            // and that string's own first byte, the entry made now.
            uint8_t first = lzwTable[prevCode].first;
            DefineEntry(lzwTable, nextEntry, prevCode, first);
            if (!(rowPos = LzwWriteLongString(load, static_cast<int>(nextEntry), rowPos, rowWidth, d.rowsOut))) {
                stop = LzwStop::End;
                break;
            }
            if (code > nextEntry) {
                // The walk from here on takes the previous string's first
                // byte; in a well-formed stream it is that of prevCode's string.
                d.prevFirstByte = first;
                prevCode = code;
                if (++nextEntry >= codeLimit && codeWidth < LZW_MAX_CODE_WIDTH) {
                    codeLimit *= 2;
                    ++codeWidth;
                }
                stop = LzwStop::Damaged;
                break;
            }
        }
        prevCode = code;
        // At code size 1 the first entry, 4, is already past the 2-bit
        // codes' limit.
        if (++nextEntry >= codeLimit) {
            if (codeWidth == LZW_MAX_CODE_WIDTH) {
                stop = LzwStop::Full;
                break;
            }
            codeLimit *= 2;
            ++codeWidth;
        }
    }
    d.codeWidth = codeWidth;
    d.codeLimit = static_cast<int>(codeLimit);
    d.nextEntry = static_cast<int>(nextEntry);
    if (d.nextEntry > d.entriesWritten) d.entriesWritten = d.nextEntry;
    d.prevCode = static_cast<int>(prevCode);
    d.bits = LzwBits{buffer, count, in, end};
    d.rowPos = rowPos;
    return stop;
}

// Codes into a full table: each names a string already made and adds
// none, up to a clear code or the end.
LzwStop LzwDecodeFull(LzwDecoder& d) {
    for (;;) {
        int code = LzwReadCode(d);
        if (code == d.clearCode) return LzwStop::ClearCode;
        if (code == d.endCode) return LzwStop::End;
        d.rowPos = LzwWriteLongString(*d.load, code, d.rowPos, d.rowWidth, d.rowsOut);
        if (!d.rowPos) return LzwStop::End;
    }
}

// Codes whose strings are walked through the table as it stands, up to a
// clear code or the end.
LzwStop LzwDecodeOutOfRangeCodes(LzwDecoder& d) {
    GifLoad& load = *d.load;
    LzwEntry* const lzwTable = load.lzwTable;
    uint8_t* const stringStack = load.stringStack;
    // The stack grows downwards from its end, so that a string, pushed last
    // byte first, lies in its own order from the top up.
    uint8_t* const stackEnd = stringStack + LZW_STACK_SIZE;
    // A damaged stream can give an entry a prefix that leads back to itself:
    // the walk stops here, keeping room for the root byte, and the decode
    // ends as if the data had run out.
    uint8_t* const stackFloor = stringStack + 1;
    uint8_t* const rowEnd = load.rowBuffer + d.rowWidth;
    for (;;) {
        int code = LzwReadCode(d);
        if (code == d.clearCode) return LzwStop::ClearCode;
        if (code == d.endCode) return LzwStop::End;
        uint8_t* top = stackEnd;
        int thisCode = code;
        if (code >= d.nextEntry) {
            *--top = d.prevFirstByte;
            code = d.prevCode;
        }
        while (code >= d.firstEntry) {
            if (top <= stackFloor) return LzwStop::End;
            // An entry this image has not written: prefix 0, byte 0.
            if (code >= d.entriesWritten) {
                *--top = 0;
                code = 0;
                continue;
            }
            const LzwEntry& e = lzwTable[code];
            *--top = EntryLast(e);
            code = e.prefix;
        }
        auto first = static_cast<uint8_t>(code);
        *--top = first;
        if (d.nextEntry < d.codeLimit) {
            d.prevFirstByte = first;
            // Only the prefix and the last byte: the strings of this run
            // are never written from the tails.
            lzwTable[d.nextEntry] = LzwEntry{first, 0, static_cast<uint16_t>(d.prevCode), 0};
            ++d.nextEntry;
            if (d.nextEntry > d.entriesWritten) d.entriesWritten = d.nextEntry;
            d.prevCode = thisCode;
        }
        if (d.nextEntry >= d.codeLimit && d.codeWidth < LZW_MAX_CODE_WIDTH) {
            d.codeLimit *= 2;
            ++d.codeWidth;
        }
        auto length = static_cast<int>(stackEnd - top);
        if (length < rowEnd - d.rowPos) {
            std::memcpy(d.rowPos, top, length <= LZW_COPY_SLACK ? LZW_COPY_SLACK : static_cast<size_t>(length));
            d.rowPos += length;
        } else {
            d.rowPos = LzwWriteAcrossRows(load, top, length, d.rowPos, d.rowWidth, d.rowsOut);
            if (!d.rowPos) return LzwStop::End;
        }
    }
}

// At the start of the data or after a clear code, up to the first code that
// is none: a root, or anything else taken as code 0, since the table is
// empty. False at the end.
bool LzwStartTable(LzwDecoder& d) {
    d.codeWidth = d.startWidth;
    d.codeLimit = 1 << d.codeWidth;
    d.nextEntry = d.firstEntry;
    int code;
    do {
        // Pixels handed over or collected, against which the clear codes are held.
        int64_t pixels = d.rowsOut * d.rowWidth + (d.rowPos - d.load->rowBuffer);
        if (++d.clearCodes > pixels + LZW_SPARE_CLEAR_CODES) return false;
        code = LzwReadCode(d);
    } while (code == d.clearCode);
    if (code == d.endCode) return false;
    if (code >= d.nextEntry) code = 0;
    d.prevCode = code;
    d.prevFirstByte = static_cast<uint8_t>(code);
    d.rowPos = LzwWriteLongString(*d.load, code, d.rowPos, d.rowWidth, d.rowsOut);
    return d.rowPos != nullptr;
}

}  // namespace

int16_t LzwDecodeImage(GifLoad& load, int32_t rowWidth) {
    // The loader refuses such widths; the row buffer is guarded here all the same.
    if (rowWidth <= 0 || rowWidth > GIF_ROW_BUFFER_SIZE) return 0;
    const int16_t minCodeSize = ReadByte(load.GifInput);
    if (minCodeSize < 0) return minCodeSize;
    if (minCodeSize < LZW_MIN_CODE_SIZE || minCodeSize > LZW_MAX_CODE_SIZE) return LZW_BAD_CODE_SIZE;
    LzwReset(load, minCodeSize);

    LzwDecoder d;
    d.load = &load;
    d.clearCode = 1 << minCodeSize;
    d.endCode = d.clearCode + 1;
    d.firstEntry = d.clearCode + 2;
    d.startWidth = minCodeSize + 1;
    d.codeWidth = d.startWidth;
    d.codeLimit = 1 << d.codeWidth;
    d.nextEntry = d.firstEntry;
    d.entriesWritten = d.firstEntry;
    d.bits.in = d.bits.end = load.LzwState.codeBytes;
    d.rowWidth = rowWidth;
    d.rowPos = load.rowBuffer;

    // Some encoders leave out the leading clear code: the table is empty
    // all the same, so the first code starts it as if one had come, and
    // adds no entry.
    LzwStop stop = LzwStop::ClearCode;
    for (;;) {
        if (stop == LzwStop::Full) stop = LzwDecodeFull(d);
        if (stop == LzwStop::Damaged) stop = LzwDecodeOutOfRangeCodes(d);
        if (stop != LzwStop::ClearCode || !LzwStartTable(d)) break;
        stop = LzwDecodeWellFormed(d);
    }
    return 0;
}
