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
// A big-endian field (EXIF blocks written in Motorola order).
inline uint16_t ReadBe16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t ReadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
