// SPDX-License-Identifier: MIT
// PCX run-length data into the pixel area of the packed DIB.
//
// Each step of the data is one byte. With its two top bits set, its low six
// bits are a count (0..63) and the next byte is the value, taken unchanged
// even when it looks like a count; otherwise the byte is one data byte. Runs
// take no notice of lines. Data of encoding 0 are the lines as they are:
// every byte is one data byte (other decoders read every other encoding
// value as run-length, and so does this one). The data hold height lines of lineBytes bytes, top
// line first; a line is split into plane lines, plane 0 first.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "dib/load.h"
#include "pcx/pcx_internal.h"
#include "platform/byte_order.h"

namespace {

// One step of the data through the byte reader: a literal (count 1) or a
// run; false at the end of the data.
template <bool RAW>
bool PcxReadRun(FileReaderRecord& input, uint8_t* value, int16_t* count) {
    *count = 1;
    int16_t b = ReadByte(input);
    if (b == -1) return false;
    if (!RAW && (b & PCX_RUN_FLAGS) == PCX_RUN_FLAGS) {
        *count = static_cast<int16_t>(b & PCX_RUN_COUNT_MASK);
        b = ReadByte(input);
        if (b == -1) return false;
    }
    *value = static_cast<uint8_t>(b);
    return true;
}

// The one way into the pixel area: length bytes at offset of data line
// `line` (counted from the top), or null when they would leave that row.
uint8_t* PcxRowSpan(const PcxPixelArea& area, int32_t line, uint32_t offset, uint32_t length) {
    if (!area.pixels || line < 0 || line >= area.height) return nullptr;
    if (offset > area.rowBytes || length > area.rowBytes - offset) return nullptr;
    size_t row = static_cast<size_t>(area.height - 1 - line) * area.rowBytes;
    return area.pixels + row + offset;
}

// The unread bytes of the read buffer. The decoding loops keep them in two
// local pointers: their byte stores into the picture may alias the reader's
// own fields, so its readPos and readBufferLeft would otherwise go back to
// memory at every byte. They are handed back before anything else reads the buffer.
struct PcxBufferedBytes {
    const uint8_t* next;
    const uint8_t* end;
};

PcxBufferedBytes PcxTakeOverBuffer(const FileReaderRecord& input) {
    const uint8_t* next = input.buffer + input.readPos;
    return {next, next + input.readBufferLeft};
}

void PcxHandBackBuffer(FileReaderRecord& input, PcxBufferedBytes in) {
    input.readPos = static_cast<uint16_t>(in.next - input.buffer);
    input.readBufferLeft = static_cast<uint16_t>(in.end - in.next);
}

// One step of the data where fewer than two bytes are left in the buffer:
// through PcxReadRun, which refills it. ok is false at the end of the data.
struct PcxStepAcrossRefill {
    PcxBufferedBytes in;
    int16_t count;
    uint8_t value;
    bool ok;
};

template <bool RAW>
PcxStepAcrossRefill PcxReadStepAcrossRefill(FileReaderRecord& input, PcxBufferedBytes in) {
    PcxHandBackBuffer(input, in);
    PcxStepAcrossRefill step{};
    step.ok = PcxReadRun<RAW>(input, &step.value, &step.count);
    step.in = PcxTakeOverBuffer(input);
    return step;
}

// One step of the data, a literal (count 1) or a run: from the buffer when
// both of its bytes are there, else across the refill. False at the end.
template <bool RAW>
inline bool PcxTakeStep(FileReaderRecord& input, PcxBufferedBytes& in, int32_t* count, uint8_t* value) {
    if (in.end - in.next >= 2) {
        const uint8_t b = *in.next++;
        if (RAW || (b & PCX_RUN_FLAGS) != PCX_RUN_FLAGS) {
            *count = 1;
            *value = b;
            return true;
        }
        *count = b & PCX_RUN_COUNT_MASK;
        *value = *in.next++;
        return true;
    }
    PcxStepAcrossRefill step = PcxReadStepAcrossRefill<RAW>(input, in);
    in = step.in;
    *count = step.count;
    *value = step.value;
    return step.ok;
}

// How each kind puts the bytes of one plane line into its DIB row. UNIT is
// the DIB bytes one data byte stands for: a plane line's kept bytes cover
// UNIT x keepBytes bytes from Start(row, plane).
//
// A picture of noise is mostly literals and runs of one or two, in an order
// no branch predictor guesses, so the main loop stores every step the same
// way: PutAhead writes the first AHEAD units of a step whatever its count
// (the loop makes sure they lie within the plane line's kept bytes), and
// only a longer run goes on through Fill. The units beyond the count are
// either left alone (planar, whose bits are ORed) or get the value too and
// are written over by the steps that follow; where the data end first,
// CutShort clears them again, so the row holds what the steps stored.

// Four copies of a byte per 32 bits, eight per 64.
constexpr uint64_t PCX_BYTE_COPIES = 0x0101010101010101u;

// One plane of 8 bits: a data byte is a pixel. A line cut short by the end
// of the data is cleared as a whole, so that only whole lines show.
struct PcxPackedStore {
    static constexpr int32_t UNIT = 1;
    static constexpr int32_t AHEAD = 8;
    int32_t width;
    static bool TakesPlane(int32_t plane) { return plane == 0; }
    static uint8_t* Start(uint8_t* row, int32_t) { return row; }
    static void PutAhead(uint8_t* out, uint8_t value, int32_t, int32_t) {
        const uint64_t copies = value * PCX_BYTE_COPIES;
        std::memcpy(out, &copies, sizeof copies);
    }
    static void Fill(uint8_t* out, uint8_t value, int32_t n, int32_t) {
        for (int32_t k = 0; k < n; ++k) out[k] = value;
    }
    void KeptComplete(uint8_t*) const {}
    void CutShort(uint8_t* row, uint8_t*, const uint8_t*) const {
        std::memset(row, 0, static_cast<size_t>(width));
    }
};

// Clears the units that PutAhead may have written beyond the last step that
// came, from out up to the end of the kept bytes.
template <int32_t UNIT, int32_t AHEAD>
void PcxClearAhead(uint8_t* out, const uint8_t* keptEnd) {
    for (int32_t k = 0; k < AHEAD && out < keptEnd; ++k, out += UNIT) *out = 0;
}

// The two bytes of a 4-bit row that a data byte of four 2-bit pixels
// becomes, in memory order: pixel 0 (the top two bits) in the first byte's
// high nibble.
consteval std::array<std::array<uint8_t, 2>, 256> PcxWidenTable() {
    std::array<std::array<uint8_t, 2>, 256> table{};
    for (uint32_t v = 0; v < 256; ++v) {
        table[v][0] = static_cast<uint8_t>(((v >> 6) & 3) << 4 | ((v >> 4) & 3));
        table[v][1] = static_cast<uint8_t>(((v >> 2) & 3) << 4 | (v & 3));
    }
    return table;
}
constexpr std::array<std::array<uint8_t, 2>, 256> pcxWidened = PcxWidenTable();

// Four copies of a 16-bit word per 64 bits.
constexpr uint64_t PCX_PAIR_COPIES = 0x0001000100010001u;

// One plane of 1, 2 or 4 bits. The data bytes of 1 and 4 bits are the 1- or
// 4-bit row as it stands; with WIDEN (2 bits) each becomes two bytes of the
// 4-bit row, every pixel widened to a nibble. Bits of the last unit beyond
// the window are dropped like any byte beyond it.
template <bool WIDEN>
struct PcxBitsStore {
    static constexpr int32_t UNIT = WIDEN ? 2 : 1;
    static constexpr int32_t AHEAD = 8 / UNIT;
    using Unit = std::conditional_t<WIDEN, uint16_t, uint8_t>;
    int32_t keepBytes;
    std::array<uint8_t, UNIT> tailMask;
    static bool TakesPlane(int32_t plane) { return plane == 0; }
    static uint8_t* Start(uint8_t* row, int32_t) { return row; }
    // The unit a data byte becomes, in the row's byte order.
    static Unit UnitOf(uint8_t value) {
        if constexpr (WIDEN) {
            Unit unit;
            std::memcpy(&unit, pcxWidened[value].data(), sizeof unit);
            return unit;
        } else {
            return value;
        }
    }
    static void PutAhead(uint8_t* out, uint8_t value, int32_t, int32_t) {
        const uint64_t copies = uint64_t{UnitOf(value)} * (WIDEN ? PCX_PAIR_COPIES : PCX_BYTE_COPIES);
        std::memcpy(out, &copies, sizeof copies);
    }
    static void Fill(uint8_t* out, uint8_t value, int32_t n, int32_t) {
        const Unit unit = UnitOf(value);
        for (int32_t k = 0; k < n; ++k) std::memcpy(out + UNIT * k, &unit, sizeof unit);
    }
    void KeptComplete(uint8_t* row) const {
        uint8_t* const last = row + UNIT * (keepBytes - 1);
        for (int32_t k = 0; k < UNIT; ++k) last[k] &= tailMask[k];
    }
    void CutShort(uint8_t*, uint8_t* out, const uint8_t* keptEnd) const {
        std::memset(out, 0, static_cast<size_t>(std::min<ptrdiff_t>(UNIT * AHEAD, keptEnd - out)));
    }
};

// 3 planes of 8 bits, red, green and blue lines in turn, each byte stored at
// its place in the DIB's blue-green-red pixels.
struct PcxRgbStore {
    static constexpr int32_t UNIT = 3;
    static constexpr int32_t AHEAD = 4;
    static bool TakesPlane(int32_t plane) { return plane < 3; }
    static uint8_t* Start(uint8_t* row, int32_t plane) { return row + 2 - plane; }
    static void PutAhead(uint8_t* out, uint8_t value, int32_t, int32_t) {
        out[0] = value;
        out[3] = value;
        out[6] = value;
        out[9] = value;
    }
    static void Fill(uint8_t* out, uint8_t value, int32_t n, int32_t) {
        for (int32_t k = 0; k < n; ++k) out[3 * k] = value;
    }
    void KeptComplete(uint8_t*) const {}
    void CutShort(uint8_t*, uint8_t* out, const uint8_t* keptEnd) const {
        PcxClearAhead<UNIT, AHEAD>(out, keptEnd);
    }
};

// The four DIB bytes that one plane-0 data byte sets, in memory order: bit
// 7 - 2m to the high nibble of byte m, bit 6 - 2m to its low nibble. Plane p
// shifts the word left by p, which keeps every bit within its byte.
consteval std::array<uint32_t, 256> PcxSpreadTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t v = 0; v < 256; ++v) {
        uint32_t word = 0;
        for (uint32_t m = 0; m < 4; ++m) {
            uint32_t byte = (((v >> (7 - 2 * m)) & 1) << 4) | ((v >> (6 - 2 * m)) & 1);
            word |= byte << (8 * m);
        }
        table[v] = word;
    }
    return table;
}
constexpr std::array<uint32_t, 256> pcxSpreadBits = PcxSpreadTable();

// 3 or 4 planes of 1 bit: each data byte holds one plane's bit of 8 pixels,
// ORed straight into the four bytes of those pixels in the 4-bit row (left
// pixel in the high nibble), one word at a time. Plane p gives bit p of the
// pixel value.
struct PcxPlanarStore {
    static constexpr int32_t UNIT = 4;
    static constexpr int32_t AHEAD = 2;
    static bool TakesPlane(int32_t plane) { return plane < 4; }
    static uint8_t* Start(uint8_t* row, int32_t) { return row; }
    static void Or(uint8_t* out, uint32_t bits) {
        uint32_t word;
        std::memcpy(&word, out, sizeof word);
        word |= bits;
        std::memcpy(out, &word, sizeof word);
    }
    // Units beyond the count get no bits: an OR cannot be taken back.
    static void PutAhead(uint8_t* out, uint8_t value, int32_t n, int32_t plane) {
        const uint32_t bits = pcxSpreadBits[value] << plane;
        Or(out, n >= 1 ? bits : 0);
        Or(out + 4, n >= 2 ? bits : 0);
    }
    static void Fill(uint8_t* out, uint8_t value, int32_t n, int32_t plane) {
        const uint32_t bits = pcxSpreadBits[value] << plane;
        for (int32_t k = 0; k < n; ++k, out += 4) Or(out, bits);
    }
    void KeptComplete(uint8_t*) const {}
    void CutShort(uint8_t*, uint8_t*, const uint8_t*) const {}
};

// The data as height lines of lineBytes bytes, each split into plane lines
// of planeBytes (the last one shorter when lineBytes is not a multiple),
// plane 0 first. Of each plane line the first keepBytes bytes go into the
// row, the rest are read and dropped. Runs take no notice of lines: what is
// left of a run when its plane line is full goes on in the next. Ends at the
// end of the picture (bytes of a run beyond it are not stored) or at the end
// of the data.
//
// The bounds are tested once per plane line and once per step: the main
// loop runs while at least two bytes are in the buffer and at least AHEAD
// units are left in the plane line, so neither is tested again inside.
template <bool RAW, typename Store>
void PcxDecodeLines(PcxLoad& load, const Store store) {
    const PcxGeometry& g = load.geometry;
    const PcxPixelArea area = load.pixels;
    const int32_t height = g.height, lineBytes = g.lineBytes, planeBytes = g.planeBytes;
    const int32_t keepBytes = g.keepBytes;
    constexpr int32_t UNIT = Store::UNIT;
    constexpr int32_t AHEAD = Store::AHEAD;
    if (lineBytes <= 0 || planeBytes <= 0 || keepBytes <= 0 ||
        int64_t{UNIT} * keepBytes > int64_t{area.rowBytes})
        return;
    PcxBufferedBytes in = PcxTakeOverBuffer(load.PcxInput);
    int32_t pending = 0;  // bytes of the last run not yet placed: 0..63
    uint8_t pendingValue = 0;
    bool ended = false;
    for (int32_t line = 0; line < height && !ended; ++line) {
        uint8_t* const row = PcxRowSpan(area, line, 0, area.rowBytes);
        if (!row) break;
        for (int32_t position = 0, plane = 0; position < lineBytes; ++plane) {
            const int32_t piece = std::min(planeBytes, lineBytes - position);
            position += piece;
            if (!Store::TakesPlane(plane)) {
                ended = true;
                break;
            }
            const int32_t kept = std::min(keepBytes, piece);
            int32_t dropped = piece - kept;

            uint8_t* out = Store::Start(row, plane);
            uint8_t* const keptEnd = out + UNIT * kept;
            int32_t left = kept;  // units of the kept bytes still to come
            const int32_t fromRun = std::min(pending, left);
            Store::Fill(out, pendingValue, fromRun, plane);
            out += UNIT * fromRun;
            left -= fromRun;
            pending -= fromRun;
            while (left >= AHEAD && in.end - in.next >= 2) {
                // A literal or a run, picked by a mask rather than a branch.
                const int32_t first = in.next[0];
                const int32_t second = in.next[1];
                const int32_t run = !RAW && (first & PCX_RUN_FLAGS) == PCX_RUN_FLAGS;
                const int32_t runMask = -run;
                const auto value = static_cast<uint8_t>((second & runMask) | (first & ~runMask));
                const int32_t count = (((first & PCX_RUN_COUNT_MASK) - 1) & runMask) + 1;
                in.next += 1 + run;
                const int32_t n = std::min(count, left);
                Store::PutAhead(out, value, n, plane);
                if (n > AHEAD) Store::Fill(out + UNIT * AHEAD, value, n - AHEAD, plane);
                out += UNIT * n;
                left -= n;
                pending = count - n;
                pendingValue = value;
            }
            while (left > 0) {
                int32_t count;
                uint8_t value;
                if (!PcxTakeStep<RAW>(load.PcxInput, in, &count, &value)) {
                    ended = true;
                    break;
                }
                const int32_t n = std::min(count, left);
                Store::Fill(out, value, n, plane);
                out += UNIT * n;
                left -= n;
                pending = count - n;
                pendingValue = value;
            }
            if (ended) {
                store.CutShort(row, out, keptEnd);
                break;
            }
            if (kept == keepBytes) store.KeptComplete(row);

            const int32_t droppedFromRun = std::min(pending, dropped);
            pending -= droppedFromRun;
            dropped -= droppedFromRun;
            while (dropped > 0) {
                int32_t count;
                uint8_t value;
                if (!PcxTakeStep<RAW>(load.PcxInput, in, &count, &value)) {
                    ended = true;
                    break;
                }
                const int32_t n = std::min(count, dropped);
                dropped -= n;
                pending = count - n;
                pendingValue = value;
            }
            if (ended) break;
        }
    }
    PcxHandBackBuffer(load.PcxInput, in);
}

// 24-bit pictures: the three plane lines of a data line are expanded one
// after the other into a line of bytes, and only then spread over the DIB
// row's blue-green-red pixels. Expanding into consecutive bytes lets eight
// data bytes be taken at once: which of them are run markers follows from
// the eight "top two bits set" flags alone (a flagged byte is a marker unless
// it is the value of the marker before it), so the steps of the eight come
// out of one table look-up instead of a chain of dependent loads, one a step.

// Bit i set: byte i of eight that start at a step is a run marker.
consteval std::array<uint8_t, 256> PcxMarkerTable() {
    std::array<uint8_t, 256> table{};
    for (uint32_t flags = 0; flags < 256; ++flags) {
        uint32_t markers = 0;
        bool afterMarker = false;
        for (uint32_t i = 0; i < 8; ++i) {
            const bool marker = (flags >> i & 1) && !afterMarker;
            markers |= uint32_t{marker} << i;
            afterMarker = marker;
        }
        table[flags] = static_cast<uint8_t>(markers);
    }
    return table;
}
constexpr std::array<uint8_t, 256> pcxMarkers = PcxMarkerTable();

// Bit i of the index to all of byte i.
consteval std::array<uint64_t, 256> PcxByteMaskTable() {
    std::array<uint64_t, 256> table{};
    for (uint32_t bits = 0; bits < 256; ++bits)
        for (uint32_t i = 0; i < 8; ++i)
            if (bits >> i & 1) table[bits] |= uint64_t{0xFF} << (8 * i);
    return table;
}
constexpr std::array<uint64_t, 256> pcxByteMasks = PcxByteMaskTable();

// The bytes a take may write beyond what it yields, and the most it yields:
// sixteen data bytes and the value of a marker among the sixteenth.
constexpr int32_t PCX_TAKE_OVERRUN = 8;
constexpr int32_t PCX_TAKE_MOST = 17 * PCX_RUN_COUNT_MASK;

// Added to a byte that holds a step's yield, sets the byte's top bit exactly
// when the yield is more than the eight copies one store writes (8 + 0x77 =
// 0x7F, 9 + 0x77 = 0x80): one test over a word of yields finds a longer run.
// A yield is at most a run's count, so no byte carries into the next.
constexpr uint32_t PCX_YIELD_OVER_EIGHT = 0x80 - 9;
static_assert(PCX_RUN_COUNT_MASK + PCX_YIELD_OVER_EIGHT <= 0xFF, "a yield's byte would carry into the next");

inline uint64_t PcxLoad64(const uint8_t* p) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Expands eight data bytes that start at a step, and the value byte of a
// marker among the eighth, at out; needs 9 bytes at next and
// PCX_TAKE_MOST + PCX_TAKE_OVERRUN bytes at out. Returns the bytes yielded.
//
// Byte i yields the count of a marker before it, one as a literal, none as
// a marker itself; byte 8 the count of a marker at 7, else nothing. Where
// no step yields more than eight, every byte is stored as eight copies at
// the sum of the yields before it, in order, each store writing over what
// the one before wrote beyond its yield.
inline int32_t PcxTakeEight(const uint8_t*& next, uint8_t* out) {
    constexpr uint64_t HIGH_BITS = 0x8080808080808080u;
    const uint8_t* const at = next;
    const uint64_t x = PcxLoad64(at);
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    const __m128i flagBits = _mm_set1_epi8(static_cast<char>(PCX_RUN_FLAGS));
    const auto flags =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, flagBits), flagBits)));
#else
    constexpr uint64_t GATHER = 0x0102040810204080u;  // bit 7 of byte i to bit 56 + i, after >> 7
    const auto flags = static_cast<uint32_t>((((x & (x << 1) & HIGH_BITS) >> 7) * GATHER) >> 56);
#endif
    const uint32_t markers = pcxMarkers[flags];
    const uint32_t runValues = markers << 1;
    const uint32_t literals = ~(flags | runValues) & 0xFF;
    const uint64_t counts = x & (PCX_BYTE_COPIES * PCX_RUN_COUNT_MASK);
    const uint64_t yields =
        ((counts << 8) & pcxByteMasks[runValues & 0xFF]) | (pcxByteMasks[literals] & PCX_BYTE_COPIES);
    const uint32_t lastYield = static_cast<uint32_t>(counts >> 56) & (0u - (markers >> 7));
    next = at + 8 + (markers >> 7);
    if ((((yields + PCX_BYTE_COPIES * PCX_YIELD_OVER_EIGHT) & HIGH_BITS) | (lastYield + PCX_YIELD_OVER_EIGHT)) < 0x80) {
        // Byte i of ends: the yields of bytes 0..i, at most 64.
        const uint64_t ends = yields * PCX_BYTE_COPIES;
        const uint64_t starts = ends << 8;
#if defined(__SSE2__)
        const __m128i twice = _mm_unpacklo_epi8(bytes, bytes);
        const __m128i fourTimes0 = _mm_unpacklo_epi16(twice, twice);
        const __m128i fourTimes4 = _mm_unpackhi_epi16(twice, twice);
        const __m128i copies[4] = {_mm_unpacklo_epi32(fourTimes0, fourTimes0),
                                   _mm_unpackhi_epi32(fourTimes0, fourTimes0),
                                   _mm_unpacklo_epi32(fourTimes4, fourTimes4),
                                   _mm_unpackhi_epi32(fourTimes4, fourTimes4)};
#pragma GCC unroll 4
        for (uint32_t k = 0; k < 4; ++k) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (starts >> (16 * k) & 0xFF)), copies[k]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (starts >> (16 * k + 8) & 0xFF)),
                             _mm_unpackhi_epi64(copies[k], copies[k]));
        }
#else
#pragma GCC unroll 8
        for (uint32_t i = 0; i < 8; ++i) {
            const uint64_t copies = at[i] * PCX_BYTE_COPIES;
            std::memcpy(out + (starts >> (8 * i) & 0xFF), &copies, sizeof copies);
        }
#endif
        const uint64_t lastCopies = at[8] * PCX_BYTE_COPIES;
        std::memcpy(out + (ends >> 56), &lastCopies, sizeof lastCopies);
        return static_cast<int32_t>((ends >> 56) + lastYield);
    }
    // A longer run among them.
    uint8_t* end = out;
    for (uint32_t i = 0; i < 8; ++i) {
        const auto n = static_cast<size_t>(yields >> (8 * i) & 0xFF);
        std::memset(end, at[i], n);
        end += n;
    }
    std::memset(end, at[8], lastYield);
    return static_cast<int32_t>(end + lastYield - out);
}

#if defined(__SSE2__)
// Sixteen data bytes as two takes of eight in one: where the second eight's
// steps start depends on whether byte 7 is a marker, and looking up their
// markers both ways at once, then choosing, halves the chain of dependent
// look-ups from one take to the next. Needs 17 bytes at next.
inline int32_t PcxTakeSixteen(const uint8_t*& next, uint8_t* out) {
    constexpr uint64_t HIGH_BITS = 0x8080808080808080u;
    const uint8_t* const at = next;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i flagBits = _mm_set1_epi8(static_cast<char>(PCX_RUN_FLAGS));
    const auto flags =
        static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(bytes, flagBits), flagBits)));
    const uint32_t lowMarkers = pcxMarkers[flags & 0xFF];
    const uint32_t highStarting = pcxMarkers[flags >> 8];
    const uint32_t highAfterValue = pcxMarkers[(flags >> 8) & 0xFE];  // byte 8 the value of 7
    const uint32_t highMarkers = lowMarkers & 0x80 ? highAfterValue : highStarting;
    const uint32_t markers = lowMarkers | highMarkers << 8;
    const uint32_t runValues = markers << 1;
    const uint32_t literals = ~(flags | runValues) & 0xFFFF;
    const uint64_t low = PcxLoad64(at);
    const uint64_t high = PcxLoad64(at + 8);
    const uint64_t countMask = PCX_BYTE_COPIES * PCX_RUN_COUNT_MASK;
    const uint64_t lowCounts = low & countMask, highCounts = high & countMask;
    const uint64_t lowYields =
        ((lowCounts << 8) & pcxByteMasks[runValues & 0xFF]) | (pcxByteMasks[literals & 0xFF] & PCX_BYTE_COPIES);
    const uint64_t highYields = (((highCounts << 8) | (lowCounts >> 56)) & pcxByteMasks[(runValues >> 8) & 0xFF]) |
                                (pcxByteMasks[literals >> 8] & PCX_BYTE_COPIES);
    const uint32_t lastYield = static_cast<uint32_t>(highCounts >> 56) & (0u - (markers >> 15));
    next = at + 16 + (markers >> 15);
    const uint64_t overEight = PCX_BYTE_COPIES * PCX_YIELD_OVER_EIGHT;
    if ((((lowYields + overEight) | (highYields + overEight)) & HIGH_BITS) == 0 && lastYield <= 8) {
        // Byte i of ends: the yields of bytes 0..i of its eight, at most 64
        // each, 128 for the second eight counted from the first.
        const uint64_t lowEnds = lowYields * PCX_BYTE_COPIES;
        const uint64_t highEnds = highYields * PCX_BYTE_COPIES + (lowEnds >> 56) * PCX_BYTE_COPIES;
        const uint64_t lowStarts = lowEnds << 8;
        const uint64_t highStarts = (highEnds << 8) | (lowEnds >> 56);
        const __m128i twiceLow = _mm_unpacklo_epi8(bytes, bytes);
        const __m128i twiceHigh = _mm_unpackhi_epi8(bytes, bytes);
        const __m128i fours[4] = {_mm_unpacklo_epi16(twiceLow, twiceLow), _mm_unpackhi_epi16(twiceLow, twiceLow),
                                  _mm_unpacklo_epi16(twiceHigh, twiceHigh),
                                  _mm_unpackhi_epi16(twiceHigh, twiceHigh)};
#pragma GCC unroll 4
        for (uint32_t k = 0; k < 4; ++k) {
            const uint64_t starts = k < 2 ? lowStarts : highStarts;
            const uint32_t shift = 32 * (k & 1);
            const __m128i first = _mm_unpacklo_epi32(fours[k], fours[k]);
            const __m128i second = _mm_unpackhi_epi32(fours[k], fours[k]);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (starts >> shift & 0xFF)), first);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (starts >> (shift + 8) & 0xFF)),
                             _mm_unpackhi_epi64(first, first));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (starts >> (shift + 16) & 0xFF)), second);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (starts >> (shift + 24) & 0xFF)),
                             _mm_unpackhi_epi64(second, second));
        }
        const uint64_t lastCopies = at[16] * PCX_BYTE_COPIES;
        std::memcpy(out + (highEnds >> 56), &lastCopies, sizeof lastCopies);
        return static_cast<int32_t>((highEnds >> 56) + lastYield);
    }
    // A longer run among them.
    uint8_t* end = out;
    for (uint32_t i = 0; i < 16; ++i) {
        const auto n = static_cast<size_t>(((i < 8 ? lowYields : highYields) >> (8 * (i & 7))) & 0xFF);
        std::memset(end, at[i], n);
        end += n;
    }
    std::memset(end, at[16], lastYield);
    return static_cast<int32_t>(end + lastYield - out);
}
#endif

// Red, green and blue bytes of n pixels to the DIB's blue-green-red.
void PcxInterleavePlain(uint8_t* out, const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t n) {
    for (int32_t k = 0; k < n; ++k, out += 3) {
        out[0] = blue[k];
        out[1] = green[k];
        out[2] = red[k];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen pixels at a time, three byte shuffles per 16 bytes written.
__attribute__((target("ssse3"))) void PcxInterleaveSsse3(uint8_t* out, const uint8_t* red, const uint8_t* green,
                                                          const uint8_t* blue, int32_t n) {
    // For output bytes 16 t .. 16 t + 15, where each plane's bytes go; -1 none.
    alignas(16) static constexpr int8_t PICK[3][3][16] = {
        {{0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5},
         {-1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1},
         {-1, -1, 0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1}},
        {{-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1},
         {5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10},
         {-1, 5, -1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1}},
        {{-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1},
         {-1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1},
         {10, -1, -1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15}},
    };
    int32_t k = 0;
    for (; k + 16 <= n; k += 16, out += 48) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue + k));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green + k));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red + k));
        for (int t = 0; t < 3; ++t) {
            const __m128i part = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(b, _mm_load_si128(reinterpret_cast<const __m128i*>(PICK[t][0]))),
                             _mm_shuffle_epi8(g, _mm_load_si128(reinterpret_cast<const __m128i*>(PICK[t][1])))),
                _mm_shuffle_epi8(r, _mm_load_si128(reinterpret_cast<const __m128i*>(PICK[t][2]))));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * t), part);
        }
    }
    PcxInterleavePlain(out, red + k, green + k, blue + k, n - k);
}

void PcxInterleave(uint8_t* out, const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t n) {
    // The processor's answer is a word libgcc filled in at start-up: asking
    // once a line costs a load, and keeps no state here.
    if (__builtin_cpu_supports("ssse3")) {
        PcxInterleaveSsse3(out, red, green, blue, n);
    } else {
        PcxInterleavePlain(out, red, green, blue, n);
    }
}
#else
void PcxInterleave(uint8_t* out, const uint8_t* red, const uint8_t* green, const uint8_t* blue, int32_t n) {
    PcxInterleavePlain(out, red, green, blue, n);
}
#endif

// The data as height lines of three plane lines of planeBytes, each holding
// keepBytes bytes of red, green or blue, the rest dropped. A line is
// expanded whole into line, which holds the bytes of the line after it that
// the last take yielded too; at the end of the data the plane lines stored
// are those the steps completed, and the one they reached as far as they
// came, as by PcxDecodeLines. line holds 3 x planeBytes + PCX_TAKE_MOST +
// PCX_TAKE_OVERRUN bytes.
void PcxDecodeRgbLines(PcxLoad& load, uint8_t* line) {
    const PcxGeometry& g = load.geometry;
    const PcxPixelArea area = load.pixels;
    const int32_t height = g.height, planeBytes = g.planeBytes, keepBytes = g.keepBytes;
    const int32_t need = 3 * planeBytes;
    if (g.lineBytes != need || keepBytes <= 0 || keepBytes > planeBytes ||
        int64_t{3} * keepBytes > int64_t{area.rowBytes})
        return;
    PcxBufferedBytes in = PcxTakeOverBuffer(load.PcxInput);
    int32_t have = 0;  // bytes in line
    bool ended = false;
    for (int32_t y = 0; y < height && !ended; ++y) {
        uint8_t* const row = PcxRowSpan(area, y, 0, area.rowBytes);
        if (!row) break;
        while (have < need) {
            // in's address goes to PcxTakeStep, so that every byte stored
            // would otherwise read in.next again.
            const uint8_t* next = in.next;
            const uint8_t* const end = in.end;
#if defined(__SSE2__)
            while (have < need && end - next >= 17) have += PcxTakeSixteen(next, line + have);
#endif
            while (have < need && end - next >= 9) have += PcxTakeEight(next, line + have);
            in.next = next;
            if (have >= need) break;
            int32_t count;
            uint8_t value;
            if (!PcxTakeStep<false>(load.PcxInput, in, &count, &value)) {
                ended = true;
                break;
            }
            std::memset(line + have, value, static_cast<size_t>(count));
            have += count;
        }
        const uint8_t* const red = line;
        const uint8_t* const green = line + planeBytes;
        const uint8_t* const blue = line + 2 * planeBytes;
        if (!ended) {
            PcxInterleave(row, red, green, blue, keepBytes);
            have -= need;
            std::memmove(line, line + need, static_cast<size_t>(have));
        } else {
            for (int32_t plane = 0; plane < 3; ++plane) {
                const int32_t kept = std::clamp(have - plane * planeBytes, 0, keepBytes);
                const uint8_t* from = line + plane * planeBytes;
                for (int32_t k = 0; k < kept; ++k) row[2 - plane + 3 * k] = from[k];
            }
        }
    }
    PcxHandBackBuffer(load.PcxInput, in);
}

template <bool RAW>
void DecodePcxPacked(PcxLoad& load) {
    PcxDecodeLines<RAW>(load, PcxPackedStore{load.geometry.width});
}

template <bool RAW>
void DecodePcxPlanar(PcxLoad& load) {
    PcxDecodeLines<RAW>(load, PcxPlanarStore{});
}

// One plane of 1, 2 or 4 bits: the DIB bits of the pixels in the last data
// byte of a line, and none of those beyond the window.
template <bool RAW>
void DecodePcxBits(PcxLoad& load) {
    const PcxGeometry& g = load.geometry;
    const int32_t tailBits = static_cast<int32_t>((int64_t{g.width} * g.dataBits) % 8);
    const auto kept = static_cast<uint8_t>(tailBits ? 0xFF << (8 - tailBits) : 0xFF);
    if (g.dataBits != 2) {
        PcxDecodeLines<RAW>(load, PcxBitsStore<false>{g.keepBytes, {kept}});
        return;
    }
    // The kept bits widened as the pixels are leave a 3 in the nibble of
    // each pixel kept; five times that is the nibble's mask, 15.
    const std::array<uint8_t, 2> widened = pcxWidened[kept];
    const std::array<uint8_t, 2> tailMask = {static_cast<uint8_t>(widened[0] * 5),
                                             static_cast<uint8_t>(widened[1] * 5)};
    PcxDecodeLines<RAW>(load, PcxBitsStore<true>{g.keepBytes, tailMask});
}

void DecodePcxRgb(PcxLoad& load) {
    const size_t lineSize = 3 * static_cast<size_t>(std::max(load.geometry.planeBytes, 0)) + PCX_TAKE_MOST +
                            PCX_TAKE_OVERRUN;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(lineSize));
    auto* line = block ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
    if (line) {
        PcxDecodeRgbLines(load, line);
    } else {
        // Without the room for a line the steps go straight into the rows.
        PcxDecodeLines<false>(load, PcxRgbStore{});
    }
    if (block) {
        if (line) GlobalUnlock(block);
        GlobalFree(block);
    }
}

template <bool RAW>
void DecodePcxKind(PcxLoad& load) {
    switch (load.geometry.kind) {
    case PcxKind::Packed: DecodePcxPacked<RAW>(load); break;
    case PcxKind::Planar: DecodePcxPlanar<RAW>(load); break;
    case PcxKind::Mono:
    case PcxKind::Nibbles: DecodePcxBits<RAW>(load); break;
    case PcxKind::Rgb:
        // Stored lines are rare: they take the plain path.
        if (RAW)
            PcxDecodeLines<true>(load, PcxRgbStore{});
        else
            DecodePcxRgb(load);
        break;
    }
}

}  // namespace

void DecodePcxData(PcxLoad& load) {
    if (load.header.encoding == 0)
        DecodePcxKind<true>(load);
    else
        DecodePcxKind<false>(load);
}
