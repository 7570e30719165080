// SPDX-License-Identifier: MIT
// Runs inputs through the viewer's loader choice on the headless display,
// as in-memory files, device bitmap and paint included, and turns into an
// abort (which libFuzzer keeps as a finding) what a load must never do:
// keep a block, object, DC or file once its picture is released, or load
// the same bytes differently because of what was loaded before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fuzz_pictures.h"

// The input, the good picture, then the input again, each under a name
// ending in extension (e.g. ".gif"), which picks the loader; the input's
// device bitmap first by the widest conversion kernels (on threads for one
// input in FUZZ_THREADS_SHARE), then on one thread by the plain loops
// (inputs of even size) or the SSSE3 kernels (odd). Before the second, one input in FUZZ_FAULT_SHARE loads once more
// with a block or GDI handle refused. Aborts when a load leaves something
// behind or the two loads of the input differ in result, header, packed DIB
// or device bitmap.
void FuzzLoadSequence(const uint8_t* data, size_t size, const char* extension, const fuzzpictures::Bytes& good);

// Lowers the layer's ceilings so that a picture of more than pixels is
// refused as one too large for the machine would be, on the loader's own
// path: a header that asks for a large picture is then a quick "not
// loaded" instead of seconds of zero-filled blocks and their conversion.
// One device bitmap (4 bytes a pixel) is the largest block; all of them
// together may take four times that.
void SetFuzzPixelBudget(uint64_t pixels);

// 32 Ki pixels (128 x 256, or 32767 x 1): blocks of 128 KiB, room for the
// decoders' 32 KiB read buffers and for pictures that span several of them.
// Each load converts every pixel of its picture, on three loads an input
// (four for one in FUZZ_FAULT_SHARE), so the budget sets the runs a second:
// about a third of them at 1 Mi pixels.
constexpr uint64_t FUZZ_PIXEL_BUDGET = 1u << 15;

// A picture of FUZZ_THREADED_PIXELS or more is converted on threads, one for
// each FUZZ_PIXELS_PER_THREAD (the viewer starts at megapixels, which the
// budget never reaches).
constexpr uint64_t FUZZ_THREADED_PIXELS = 4096;
constexpr uint64_t FUZZ_PIXELS_PER_THREAD = 4096;

// One input in this many is converted on threads: starting them costs more
// than the rest of a small load.
constexpr uint32_t FUZZ_THREADS_SHARE = 64;

// One input in this many also loads with an allocation or GDI creation
// refused.
constexpr uint32_t FUZZ_FAULT_SHARE = 16;
