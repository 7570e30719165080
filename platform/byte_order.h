#pragma once

#include <bit>

static_assert(std::endian::native == std::endian::little,
              "pixels and file fields are taken several bytes at a time as little-endian words");
