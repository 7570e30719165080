// SPDX-License-Identifier: MIT
// A mutation that libFuzzer's byte mutations never make in reach of a
// timeout: one segment of the file (a JPEG marker with its data, a scan
// with its entropy-coded data; a PNG chunk) repeated up to tens of
// thousands of times, as in files that flood a decoder with markers, scans
// or chunks. The JPEG and PNG targets use it as their custom mutator, for
// one mutation in FUZZ_REPEAT_SHARE; the others are libFuzzer's own.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t FUZZ_REPEAT_SHARE = 64;

// Each repeats, after itself, a segment picked by random among the first
// ones of data[0..size), as many times as random picks (1 to 32768) and
// maxSize leaves room for. Gives the new size, or 0 when data holds no
// segment that fits once more.
size_t RepeatJpegSegment(uint8_t* data, size_t size, size_t maxSize, uint32_t random);
size_t RepeatPngChunk(uint8_t* data, size_t size, size_t maxSize, uint32_t random);

using RepeatMutation = size_t (*)(uint8_t* data, size_t size, size_t maxSize, uint32_t random);
// The custom mutator of a target: repeat for one call in FUZZ_REPEAT_SHARE
// (by seed), libFuzzer's own mutations otherwise and when repeat gives 0.
size_t MutateWithRepeats(uint8_t* data, size_t size, size_t maxSize, unsigned seed, RepeatMutation repeat);
