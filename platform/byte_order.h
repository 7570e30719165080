// SPDX-License-Identifier: MIT
// The byte order the program is built for. Readers and writers of packed
// pixels and file fields take several bytes in one load or store and read the
// first byte as the lowest of the word; they do so only on little-endian
// machines, which this program is built for alone.
#pragma once

#include <bit>

static_assert(std::endian::native == std::endian::little, "pixels and file fields are read as little-endian words");
