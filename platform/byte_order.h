// SPDX-License-Identifier: MIT
// The byte order the program is built for. Readers and writers of packed
// pixels and file fields take several bytes in one load or store and read the
// first byte as the lowest of the word; they do so only on little-endian
// machines, which this program is built for alone.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "pixels and file fields are read as little-endian words");

// A little-endian field of a file at p: the one way every loader reads one.
inline uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
