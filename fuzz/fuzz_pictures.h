// SPDX-License-Identifier: MIT
// Good pictures the fuzz targets load between their inputs, built byte by
// byte. Each one fills what its loader keeps from one load to the next (the
// LZW table, colour maps, the read buffer) with its own values, so that an
// input that reads what it never wrote reads this picture's leftovers.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzzpictures {

using Bytes = std::vector<uint8_t>;

// 32 x 24, 8 bits, RLE8 with runs, absolute runs and a delta.
Bytes GoodBmp();
// 64 x 72, 256 colours of noise: the LZW table fills up and is cleared.
Bytes GoodGif();
// 32 x 24, 8 bits, run-length packed, with the 256-colour trailer.
Bytes GoodPcx();
// 32 x 24, 8 bits with a 24-bit colour map, run-length packets.
Bytes GoodTga();
// 32 x 24 RGB with alpha, interlaced, written by libpng.
Bytes GoodPng();
// 32 x 24 progressive 4:2:0 with an EXIF orientation of 6, written by
// libjpeg.
Bytes GoodJpeg();
// A 24-bit TGA with its origin at the bottom left, one run per row or raw.
Bytes GoodTrueColourTga(int width, int height, bool runLength);

}  // namespace fuzzpictures
