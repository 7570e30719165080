// SPDX-License-Identifier: MIT
#include "fuzz_repeats.h"

#include <algorithm>
#include <cstring>

// Grows a JPEG or PNG input by repeating one stretch of it in place. The two format functions walk
// the bytes into a table of segments, from which one is drawn and copied behind itself. A result
// of 0 means nothing was written, so the caller can still hand the same bytes to libFuzzer's
// mutator. The buffer must hold maxSize bytes.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t MAX_SEGMENTS = 256;  // the segments looked at, from the file's start

struct Segment {
    size_t at, length;
};

uint32_t NextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, and callers take remainders, so
    // they are dropped.
    return state >> 8;
}

// Copies of data[at..at+length) behind it, as many as random picks and
// maxSize allows.
size_t Repeat(uint8_t* data, size_t size, size_t maxSize, const Segment& s, uint32_t& random) {
    // Tested in this order, the division never meets a zero length and the subtraction never
    // wraps.
    if (s.length == 0 || size >= maxSize || (maxSize - size) / s.length == 0) return 0;
    const size_t wanted = size_t{1} << (NextRandom(random) % 16);
    // With 100 bytes of room and a segment of 30, a wanted 8 becomes 3.
    const size_t copies = std::max<size_t>(1, std::min(wanted, (maxSize - size) / s.length));
    const size_t end = s.at + s.length;
    // The tail moves first, since the copies land where it stood; the ranges may overlap.
    std::memmove(data + end + copies * s.length, data + end, size - end);
    for (size_t k = 1; k <= copies; ++k) std::memcpy(data + s.at + k * s.length, data + s.at, s.length);
    return size + copies * s.length;
}

size_t PickAndRepeat(uint8_t* data, size_t size, size_t maxSize, const Segment* segments, size_t count, uint32_t random) {
    if (count == 0) return 0;
    const Segment& s = segments[NextRandom(random) % count];
    return Repeat(data, size, maxSize, s, random);
}

bool IsStandaloneMarker(uint8_t m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD9); }

}  // namespace

size_t RepeatJpegSegment(uint8_t* data, size_t size, size_t maxSize, uint32_t random) {
    Segment segments[MAX_SEGMENTS];
    size_t count = 0;
    size_t at = size >= 2 && data[0] == 0xFF && data[1] == 0xD8 ? 2 : 0;
    while (count < MAX_SEGMENTS && at + 1 < size && data[at] == 0xFF) {
        const uint8_t marker = data[at + 1];
        size_t length = 2;
        if (marker == 0xFF) {
            length = 1;  // a fill byte
        } else if (!IsStandaloneMarker(marker)) {
            if (at + 3 >= size) break;
            // The length field counts its own two bytes but not the marker: 00 43 gives 2 + 67 =
            // 69.
            length = 2 + (size_t{data[at + 2]} << 8 | data[at + 3]);
            if (marker == 0xDA) {
                // A scan runs on to the next marker that is no restart.
                size_t end = std::min(size, at + length);
                // FF 00 is a stuffed data byte and FF D0 to FF D7 are restarts, so neither ends
                // the scan.
                while (end + 1 < size && !(data[end] == 0xFF && data[end + 1] != 0 && (data[end + 1] < 0xD0 || data[end + 1] > 0xD7)))
                    ++end;
                length = (end + 1 < size ? end : size) - at;
            }
        }
        if (length > size - at) break;
        segments[count++] = {at, length};
        at += length;
    }
    if (count == 0 && size >= 2) {
        // No marker to repeat: empty APP1 markers behind the first two bytes.
        static const uint8_t EMPTY_APP1[4] = {0xFF, 0xE1, 0x00, 0x02};
        // Without the comparison the unsigned difference would wrap when size exceeds maxSize.
        const size_t room = maxSize > size ? (maxSize - size) / sizeof EMPTY_APP1 : 0;
        const size_t copies = std::min(room, size_t{1} << (NextRandom(random) % 16));
        if (copies == 0) return 0;
        std::memmove(data + 2 + copies * sizeof EMPTY_APP1, data + 2, size - 2);
        for (size_t k = 0; k < copies; ++k) std::memcpy(data + 2 + k * sizeof EMPTY_APP1, EMPTY_APP1, sizeof EMPTY_APP1);
        return size + copies * sizeof EMPTY_APP1;
    }
    return PickAndRepeat(data, size, maxSize, segments, count, random);
}

size_t RepeatPngChunk(uint8_t* data, size_t size, size_t maxSize, uint32_t random) {
    constexpr size_t SIGNATURE = 8;
    constexpr size_t CHUNK_FRAME = 12;  // length, type, CRC
    Segment segments[MAX_SEGMENTS];
    size_t count = 0;
    size_t at = SIGNATURE;
    while (count < MAX_SEGMENTS && at + CHUNK_FRAME <= size) {
        const uint32_t data_length =
            uint32_t{data[at]} << 24 | uint32_t{data[at + 1]} << 16 | uint32_t{data[at + 2]} << 8 | data[at + 3];
        // The loop condition keeps this subtraction from wrapping; a chunk that runs past the end
        // stops the walk, and those before it stay usable.
        if (data_length > size - at - CHUNK_FRAME) break;
        segments[count++] = {at, CHUNK_FRAME + data_length};
        at += CHUNK_FRAME + data_length;
    }
    return PickAndRepeat(data, size, maxSize, segments, count, random);
}

size_t MutateWithRepeats(uint8_t* data, size_t size, size_t maxSize, unsigned seed, RepeatMutation repeat) {
    if (seed % FUZZ_REPEAT_SHARE == 0) {
        // The quotient is passed because a seed that gets here is a multiple of the share: 128
        // gives 2.
        const size_t grown = repeat(data, size, maxSize, seed / FUZZ_REPEAT_SHARE);
        if (grown) return grown;
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
