// SPDX-License-Identifier: MIT
// TGA pixel data into the 24-bit packed DIB: raw pixels or run-length
// packets, each file row placed at the DIB row that origin and interleave
// call for and turned round when its pixels run from the right, one pending
// message handled after every row.
//
// Packets (types 9, 10, 11): one header byte, then
//   1ccccccc v        a run: c + 1 pixels of the one value v
//   0ccccccc v0..vc   raw: c + 1 values
// Packets run on across row ends.
//
// The kind of pixel (depth, and whether values index the colour table) is
// settled once per picture; each kind has its own row loops, so the inner
// loops neither test the mode nor call anything per pixel. The bytes come
// from a block of the file at a time, and a pixel whose value the file does
// not wholly hold is black, as is everything after it.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "dib/load.h"
#include "platform/byte_order.h"
#include "tga/tga_internal.h"

namespace {

// Colours are handled as 32-bit words whose bytes in memory are blue, green,
// red and a spare one, the DIB's order on this byte order (byte_order.h).

constexpr int32_t TGA_DIB_PIXEL_BYTES = 3;
// Raw rows read straight into the DIB at a time: at 32 KB a wide picture
// still takes a read or two a row, which costs more than the copying
// (bench/README.md).
constexpr size_t TGA_RAW_READ_BLOCK = 512 * 1024;

// Where the pixel data of the load under way stand: the file reader, the
// bytes of its buffer not yet taken (kept as pointers while the decode runs,
// the reader's own position being brought up to date only around reads that
// go past the buffer), and the packet a row ends inside, for the next row to
// take up. One per load, on DecodeTgaPixels's stack.
struct TgaInput {
    LoadContext& load;  // the load whose host is asked between rows
    FileReaderRecord& reader;
    const uint8_t* next;
    const uint8_t* end;
    bool ended = false;  // a read was given less than it asked: the file has no more
    // The open packet, kept in the row loop's locals while a row is decoded
    // and stored back after it.
    uint16_t packetRemaining = 0;  // 0..127 pixels of the open packet after the current one
    int16_t packetIsRun = 0;       // 0 or 1: the open packet is a run packet
    // The colour of the open run's value as the DIB takes it: blue in bits
    // 0-7, green 8-15, red 16-23, bits 24-31 zero; 0 (black) when the file
    // ended inside it.
    uint32_t lastPixel = 0;

    size_t Left() const { return static_cast<size_t>(end - next); }
    // Nothing is left in the block and the file has nothing more to give.
    bool Exhausted() const { return next == end && ended; }
};

bool TgaRefill(TgaInput& in) {
    const uint16_t n = RefillFileReader(&in.reader);
    in.next = in.reader.buffer;
    in.end = in.reader.buffer + n;
    if (n < READ_BUFFER_SIZE) in.ended = true;
    return n > 0;
}

// count bytes into out, those left in the buffer first and the rest straight
// from the file; fewer only at the end of the file.
size_t TgaReadStraight(TgaInput& in, uint8_t* out, size_t count) {
    FileReaderRecord& reader = in.reader;
    reader.readPos = static_cast<uint16_t>(in.next - reader.buffer);
    reader.readBufferLeft = static_cast<uint16_t>(in.end - in.next);
    const size_t got = ReadFileReaderBytes(&reader, out, static_cast<uint32_t>(count));
    in.next = reader.buffer + reader.readPos;
    in.end = in.next + reader.readBufferLeft;
    if (got < count) in.ended = true;
    return got;
}

// One value of n bytes that the block may hold only in part; false when the
// file ends inside it (what there was of it is used up).
bool TgaTakeValue(TgaInput& in, uint8_t* value, size_t n) {
    size_t got = 0;
    while (got < n) {
        if (in.next == in.end && !TgaRefill(in)) return false;
        const size_t k = std::min(n - got, in.Left());
        std::memcpy(value + got, in.next, k);
        in.next += k;
        got += k;
    }
    return true;
}

uint32_t Load24(const uint8_t* v) { return v[0] | (uint32_t{v[1]} << 8) | (uint32_t{v[2]} << 16); }

// The pixel kinds: bytes a value, and its colour as the DIB takes it.
struct TgaBgr24 {  // blue, green, red: already the DIB's bytes
    static constexpr size_t BYTES = 3;
    static constexpr bool COPIES = true;
    uint32_t Color(const uint8_t* v) const { return Load24(v); }
    // With the next value's first byte as the spare one, where a byte follows.
    uint32_t ColorAndMore(const uint8_t* v) const {
        uint32_t c;
        std::memcpy(&c, v, sizeof c);
        return c;
    }
};
struct TgaBgra32 {  // the alpha byte is dropped
    static constexpr size_t BYTES = 4;
    static constexpr bool COPIES = false;
    uint32_t Color(const uint8_t* v) const {
        uint32_t c;
        std::memcpy(&c, v, sizeof c);
        return c & 0xFFFFFF;
    }
};
struct TgaByTable8 {  // grey levels or table entries, looked up in the picture's 256 colours
    static constexpr size_t BYTES = 1;
    static constexpr bool COPIES = false;
    const uint32_t* colors;
    uint32_t Color(const uint8_t* v) const { return colors[v[0]]; }
};
struct TgaRgb16 {  // TgaColorOf16
    static constexpr size_t BYTES = 2;
    static constexpr bool COPIES = false;
    uint32_t Color(const uint8_t* v) const { return TgaColorOf16(ReadLe16(v)); }
};
struct TgaGrey16 {  // a grey file's 16 bits are a grey level, then alpha (ignored)
    static constexpr size_t BYTES = 2;
    static constexpr bool COPIES = false;
    uint32_t Color(const uint8_t* v) const { return v[0] * 0x010101u; }
};
struct TgaMapped16 {  // all 16 bits index the table; an index without entry is black
    static constexpr size_t BYTES = 2;
    static constexpr bool COPIES = false;
    const uint8_t* table;
    uint32_t entries;
    uint32_t Color(const uint8_t* v) const {
        const uint32_t index = ReadLe16(v);
        return index < entries ? Load24(table + TGA_DIB_PIXEL_BYTES * index) : 0;
    }
};
template <size_t N>
struct TgaMappedWide {  // 24- and 32-bit values index nothing: every pixel takes entry 0
    static constexpr size_t BYTES = N;
    static constexpr bool COPIES = false;
    uint32_t entryZero;
    uint32_t Color(const uint8_t*) const { return entryZero; }
};

// The colour of a value followed by at least one more byte, its spare byte
// left to the kind: the kinds that copy take it from the file.
template <class Kind>
uint32_t ColorAndMore(Kind kind, const uint8_t* v) {
    if constexpr (Kind::COPIES)
        return kind.ColorAndMore(v);
    else
        return kind.Color(v);
}

// Stores one colour: three bytes, or four when the fourth belongs to a
// pixel that is stored next.
void StoreColor3(uint8_t* out, uint32_t c) { std::memcpy(out, &c, 3); }
void StoreColor4(uint8_t* out, uint32_t c) { std::memcpy(out, &c, 4); }

// count (> 0) values, all inside the block, into count pixels.
template <class Kind>
void StoreValues(Kind kind, const uint8_t* source, uint8_t* out, size_t count) {
    if constexpr (Kind::COPIES) {
        // Packets are mostly a few pixels long: a call to memcpy would cost
        // more than the moves themselves.
        if (count >= 16) {
            std::memcpy(out, source, TGA_DIB_PIXEL_BYTES * count);
            return;
        }
        for (size_t i = 1; i < count; ++i) {
            StoreColor4(out, kind.ColorAndMore(source));
            source += Kind::BYTES;
            out += TGA_DIB_PIXEL_BYTES;
        }
        StoreColor3(out, Load24(source));
    } else {
        for (size_t i = 1; i < count; ++i) {
            StoreColor4(out, kind.Color(source));
            source += Kind::BYTES;
            out += TGA_DIB_PIXEL_BYTES;
        }
        StoreColor3(out, kind.Color(source));
    }
}

void FillRun(uint8_t* out, uint32_t color, size_t count) {
    for (size_t i = 1; i < count; ++i, out += TGA_DIB_PIXEL_BYTES) StoreColor4(out, color);
    StoreColor3(out, color);
}

// count values into count pixels from out on; fewer when the file ends
// first, the pixels not given left as they are (black).
template <class Kind>
size_t TakeValues(TgaInput& in, Kind kind, uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
        const size_t whole = std::min(count - done, in.Left() / Kind::BYTES);
        if (whole > 0) {
            StoreValues(kind, in.next, out, whole);
            in.next += whole * Kind::BYTES;
            out += TGA_DIB_PIXEL_BYTES * whole;
            done += whole;
            continue;
        }
        // A value across the end of the block, or the block used up.
        uint8_t value[4];
        if (!TgaTakeValue(in, value, Kind::BYTES)) break;
        StoreColor3(out, kind.Color(value));
        out += TGA_DIB_PIXEL_BYTES;
        ++done;
    }
    return done;
}

// One row of raw 24-bit pixels: the file's bytes are the row's, so they go
// from the file into the row in one read.
void DecodeRawRow(TgaInput& in, TgaBgr24, uint8_t* out, size_t width) {
    const size_t rowBytes = TGA_DIB_PIXEL_BYTES * width;
    const size_t got = TgaReadStraight(in, out, rowBytes);
    // A pixel the file ended inside is black.
    const size_t partial = got % TGA_DIB_PIXEL_BYTES;
    std::memset(out + got - partial, 0, partial);
}

template <class Kind>
void DecodeRawRow(TgaInput& in, Kind kind, uint8_t* out, size_t width) {
    TakeValues(in, kind, out, width);
}

// Packets that lie wholly inside the block and end before the row's last
// pixel, from p on; gives back where it stopped, with out and left moved
// past the pixels stored.
//
// Most packets are a few pixels long, and which kind comes next is as good as
// random: so the first eight pixels of every packet are stored alike, run or
// raw (a run takes its one value eight times, a raw packet its first eight),
// without a branch on either. What they store past a short packet's end lies
// inside the row and is overwritten by the packets that follow: the loop
// stops with the rest of the largest packet still in the block, bytes enough
// for more pixels than a short packet reaches past its end, so that even a
// file ending there leaves nothing of it behind.
template <class Kind>
const uint8_t* DecodeWholePackets(Kind kind, const uint8_t* p, const uint8_t* end, uint8_t*& out, size_t& left) {
    constexpr size_t LARGEST_PACKET = 1 + (TGA_PACKET_COUNT + 1) * Kind::BYTES;  // a header, 128 values
    constexpr size_t SHORT = 8;                                                   // pixels stored alike
    // After a short packet, at least this many bytes are left in the block;
    // even as one-pixel packets they cover the SHORT + 1 pixels it may touch.
    static_assert(LARGEST_PACKET - (1 + (SHORT - 1) * Kind::BYTES) >= (SHORT + 1) * (1 + Kind::BYTES));
    uint8_t* o = out;
    size_t l = left;
    while (l > SHORT && static_cast<size_t>(end - p) >= LARGEST_PACKET) {
        const unsigned packet = *p;
        const size_t count = (packet & TGA_PACKET_COUNT) + 1u;  // the count byte holds pixels - 1
        if (count >= l) break;
        const uint8_t* v = p + 1;
        // All ones for a run; masks rather than branches.
        const size_t runMask = size_t{0} - (packet >> 7);
        const size_t step = Kind::BYTES & ~runMask;
        const size_t values = count ^ ((count ^ 1) & runMask);  // 1 for a run
        for (size_t i = 0; i < SHORT; ++i) StoreColor4(o + 3 * i, ColorAndMore(kind, v + i * step));
        if (count > SHORT) {
            if (step == 0)
                FillRun(o + SHORT * 3, kind.Color(v), count - SHORT);
            else
                StoreValues(kind, v + SHORT * Kind::BYTES, o + SHORT * 3, count - SHORT);
        }
        p = v + Kind::BYTES * values;
        o += TGA_DIB_PIXEL_BYTES * count;
        l -= count;
    }
    out = o;
    left = l;
    return p;
}

// One row of packets, taking up the packet the row before left open and
// leaving open the one this row ends inside.
template <class Kind>
void DecodePacketRow(TgaInput& in, Kind kind, uint8_t* out, size_t width) {
    size_t remaining = in.packetRemaining;
    bool isRun = in.packetIsRun != 0;
    uint32_t runColor = in.lastPixel;
    size_t left = width;
    for (;;) {
        // The rest of a packet opened before: the one the row before left
        // open, or one taken up below.
        if (remaining > 0) {
            const size_t n = std::min(remaining, left);
            if (isRun) {
                FillRun(out, runColor, n);
            } else if (TakeValues(in, kind, out, n) < n) {
                remaining = 0;
                break;
            }
            out += TGA_DIB_PIXEL_BYTES * n;
            left -= n;
            remaining -= n;
        }
        if (left == 0) break;

        // Whole packets inside the row, straight from the block while it
        // holds the largest one: one test a packet.
        in.next = DecodeWholePackets(kind, in.next, in.end, out, left);
        if (left == 0) break;

        // A packet across the row's end or the block's: opened here, its
        // pixels stored above.
        uint8_t packet;
        if (in.next != in.end) {
            packet = *in.next++;
        } else if (!TgaTakeValue(in, &packet, 1)) {
            // The file ended before this packet: the rest of the row, as of
            // the picture, is black.
            break;
        }
        isRun = (packet & TGA_PACKET_IS_RUN) != 0;
        remaining = (packet & TGA_PACKET_COUNT) + 1u;
        if (isRun) {
            uint8_t value[4];
            if (in.Left() >= Kind::BYTES) {
                runColor = kind.Color(in.next);
                in.next += Kind::BYTES;
            } else {
                runColor = TgaTakeValue(in, value, Kind::BYTES) ? kind.Color(value) : 0;
            }
        }
    }
    in.packetRemaining = static_cast<uint16_t>(remaining);
    in.packetIsRun = remaining > 0 && isRun ? 1 : 0;
    in.lastPixel = runColor;
}

// The start of DIB row r, or null when that row would not lie inside the
// pixel area. The caller writes at most paddedWidth pixels from there.
uint8_t* TgaRowStart(uint8_t* bits, uint32_t bitsSize, int32_t paddedWidth, int32_t r) {
    const uint64_t rowBytes = static_cast<uint64_t>(TGA_DIB_PIXEL_BYTES) * static_cast<uint64_t>(paddedWidth);
    if (r < 0 || (static_cast<uint64_t>(r) + 1) * rowBytes > bitsSize) return nullptr;
    return bits + rowBytes * static_cast<uint64_t>(r);
}

// Line (counted from the origin edge) that file row y holds.
int32_t TgaLineOfRow(int32_t y, int32_t height, TgaInterleave interleave) {
    switch (interleave) {
    case TgaInterleave::TwoWay: {
        const int32_t evenLines = (height + 1) / 2;
        return y < evenLines ? 2 * y : 2 * (y - evenLines) + 1;
    }
    case TgaInterleave::FourWay: {
        // Pass p holds lines p, p + 4, ...; the rows before it are the lines
        // of the passes before.
        int32_t passStart = 0;
        for (int32_t p = 0; p < 4; ++p) {
            const int32_t passLines = p < height ? (height - p + 3) / 4 : 0;
            if (y < passStart + passLines) return p + 4 * (y - passStart);
            passStart += passLines;
        }
        return y;
    }
    case TgaInterleave::None:
    default:
        return y;
    }
}

// Raw 24-bit rows stored bottom row first, in a DIB whose rows need no
// padding, lie in the file exactly as in the DIB: they are read straight
// into place a block of whole rows at a time, rather than a read or two for
// every row. The pending message is still handled after every row, and
// when one ends the decode, the rows read ahead of it are cleared again, so
// the picture is what the row-by-row decode leaves.
void DecodeRawRowsInBlocks(TgaInput& in, uint8_t* bits, uint32_t bitsSize, int32_t height, size_t width) {
    const size_t rowBytes = TGA_DIB_PIXEL_BYTES * width;
    // A pixel area smaller than the header says can take no more rows.
    const auto rows = static_cast<int32_t>(std::min<int64_t>(height, bitsSize / rowBytes));
    const int32_t rowsPerBlock = static_cast<int32_t>(std::max<size_t>(1, TGA_RAW_READ_BLOCK / rowBytes));
    bool ended = false;  // the file has given all it holds
    for (int32_t y = 0; y < rows;) {
        const int32_t k = std::min(rowsPerBlock, rows - y);
        uint8_t* block = bits + rowBytes * static_cast<size_t>(y);
        size_t got = 0;
        if (!ended) {
            got = TgaReadStraight(in, block, rowBytes * static_cast<size_t>(k));
            ended = got < rowBytes * static_cast<size_t>(k);
            // A pixel the file ended inside is black.
            const size_t partial = got % TGA_DIB_PIXEL_BYTES;
            std::memset(block + got - partial, 0, partial);
        }
        for (int32_t i = 0; i < k; ++i) {
            if (HostPumpPendingMessage(in.load)) {
                const size_t kept = rowBytes * static_cast<size_t>(i + 1);
                if (got > kept) std::memset(block + kept, 0, got - kept);
                return;
            }
        }
        y += k;
    }
}

// A row whose pixels the file gives from the right: the first width
// pixels turned round in place; the alignment's columns stay on the right.
void MirrorRow(uint8_t* row, size_t width) {
    for (size_t left = 0, right = width - 1; left < right; ++left, --right)
        std::swap_ranges(row + TGA_DIB_PIXEL_BYTES * left, row + TGA_DIB_PIXEL_BYTES * (left + 1),
                         row + TGA_DIB_PIXEL_BYTES * right);
}

template <class Kind>
void DecodeTgaRows(TgaInput& in, Kind kind, uint8_t* bits, uint32_t bitsSize, const TgaHeader& header,
                   int32_t height, int32_t paddedWidth, const TgaDecodeMode& mode) {
    const bool originTop = (header.descriptor & TGA_ORIGIN_TOP) != 0;
    const bool rightToLeft = (header.descriptor & TGA_RIGHT_TO_LEFT) != 0;
    if constexpr (std::is_same_v<Kind, TgaBgr24>) {
        if (!mode.runLength && mode.interleave == TgaInterleave::None && !originTop && !rightToLeft &&
            header.width > 0 &&
            paddedWidth == header.width) {
            DecodeRawRowsInBlocks(in, bits, bitsSize, height, header.width);
            return;
        }
    }
    const size_t width = header.width;
    for (int32_t y = 0; y < height; ++y) {
        const int32_t line = TgaLineOfRow(y, height, mode.interleave);
        const int32_t r = originTop ? height - 1 - line : line;
        uint8_t* out = TgaRowStart(bits, bitsSize, paddedWidth, r);
        // A pixel area smaller than the header says can take no more rows.
        if (!out) break;
        // Once the file has ended, the rest of the picture is black, as the
        // zero-filled DIB already is, unless a run read before the end is
        // still open.
        const bool restIsBlack = in.Exhausted() && !(in.packetIsRun && in.packetRemaining > 0);
        // Rows are decoded from the left, and turned round after when the
        // file gives them from the right: a row the file ends inside then
        // keeps its pixels on the right, where they belong.
        if (!restIsBlack && width > 0) {
            if (mode.runLength)
                DecodePacketRow(in, kind, out, width);
            else
                DecodeRawRow(in, kind, out, width);
            if (rightToLeft) MirrorRow(out, width);
        }
        if (HostPumpPendingMessage(in.load)) break;
    }
}

// Colours of the 8-bit values: grey levels, or table entries (black for an
// index the table has none for).
void FillTgaByteColors(const TgaDecodeMode& mode, uint32_t (&colors)[256]) {
    for (uint32_t v = 0; v < 256; ++v) {
        if (!mode.mapped)
            colors[v] = v | (v << 8) | (v << 16);
        else
            colors[v] = v < mode.colorTableEntries ? Load24(mode.colorTable + TGA_DIB_PIXEL_BYTES * v) : 0;
    }
}

}  // namespace

void DecodeTgaPixels(LoadContext& load, FileReaderRecord& reader, uint8_t* bits, uint32_t bitsSize,
                     const TgaHeader& header, int32_t height, int32_t paddedWidth, const TgaDecodeMode& mode) {
    const uint8_t* held = reader.buffer + reader.readPos;
    TgaInput in{load, reader, held, held + reader.readBufferLeft};
    // A mapped picture always has a table: the loader gives one or fails.
    const uint32_t entryZero = mode.mapped && mode.colorTable ? Load24(mode.colorTable) : 0;
    switch (header.pixelDepth) {
    case 8: {
        uint32_t byteColors[256];  // the colour of each 8-bit value of the picture
        FillTgaByteColors(mode, byteColors);
        DecodeTgaRows(in, TgaByTable8{byteColors}, bits, bitsSize, header, height, paddedWidth, mode);
        break;
    }
    case 15:
    case 16:
        if (mode.mapped)
            DecodeTgaRows(in, TgaMapped16{mode.colorTable, mode.colorTableEntries}, bits, bitsSize, header,
                          height, paddedWidth, mode);
        else if ((header.imageType == TGA_TYPE_GREY || header.imageType == TGA_TYPE_RLE_GREY) &&
                 header.pixelDepth == 16)
            DecodeTgaRows(in, TgaGrey16{}, bits, bitsSize, header, height, paddedWidth, mode);
        else
            DecodeTgaRows(in, TgaRgb16{}, bits, bitsSize, header, height, paddedWidth, mode);
        break;
    case 24:
        if (mode.mapped)
            DecodeTgaRows(in, TgaMappedWide<3>{entryZero}, bits, bitsSize, header, height, paddedWidth, mode);
        else
            DecodeTgaRows(in, TgaBgr24{}, bits, bitsSize, header, height, paddedWidth, mode);
        break;
    default:  // 32: the loader checked the depths
        if (mode.mapped)
            DecodeTgaRows(in, TgaMappedWide<4>{entryZero}, bits, bitsSize, header, height, paddedWidth, mode);
        else
            DecodeTgaRows(in, TgaBgra32{}, bits, bitsSize, header, height, paddedWidth, mode);
        break;
    }
}
