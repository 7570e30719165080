#pragma once

#include <bit>

static_assert(std::endian::native == std::endian::little, "pixels and file fields are read as little-endian words");
