// SPDX-License-Identifier: MIT
// Row conversions of CreateDIBitmap in vector instructions, for the depths
// whole pictures come in (BI_RGB at 1, 4, 8, 24 and 32 bits). Each kernel
// converts the leading blocks of a row and leaves what is left of it to the
// plain loop; it reads only the bytes of the pixels it is given and writes
// only those pixels, so the layer's limits on the data hold for it unchanged.
#pragma once

#include <cstdint>

#include "platform/testing.h"

namespace platform::gdi {

// What the kernels look up, made once a picture by PrepareDibRowTables (only
// the part the depth on hand uses is filled in).
struct DibRowTables {
    const uint32_t* colors = nullptr;  // 256 entries, 0x00RRGGBB
    // 4 bits: blue, green and red of entries 0..15, one table of bytes each.
    alignas(16) uint8_t channels[3][16];
    // 1 bit: the eight pixels of every byte value, high bit first.
    alignas(32) uint32_t octets[256][8];
};

// Converts the first pixels of a row of count pixels whose bytes are all
// there, as many as its blocks take (for 1 and 4 bits always whole bytes);
// returns how many.
using DibRowKernel = int64_t (*)(const uint8_t* src, uint32_t* dst, int64_t count, const DibRowTables& tables);

// The kernel for bits at the given level, or null where that level has none
// (Plain has none at all).
DibRowKernel FindDibRowKernel(int bits, DibKernels level);

// Fills in what the kernel for bits needs beyond colors.
void PrepareDibRowTables(int bits, const uint32_t colors[256], DibRowTables& tables);

}  // namespace platform::gdi
