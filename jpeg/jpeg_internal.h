// SPDX-License-Identifier: MIT
// What the JPEG loader (jpeg_loader.cpp) takes from its EXIF reader
// (jpeg_exif.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// EXIF orientations: how the stored picture is to be turned to stand upright.
enum JpegOrientation : uint8_t {
    JPEG_ORIENT_NORMAL = 1,
    JPEG_ORIENT_MIRROR = 2,      // left and right swapped
    JPEG_ORIENT_ROTATE_180 = 3,
    JPEG_ORIENT_FLIP = 4,        // top and bottom swapped
    JPEG_ORIENT_TRANSPOSE = 5,   // rows become columns, the first row the left column
    JPEG_ORIENT_ROTATE_90 = 6,   // a quarter turn clockwise
    JPEG_ORIENT_TRANSVERSE = 7,  // rows become columns, the first row the right column, bottom up
    JPEG_ORIENT_ROTATE_270 = 8,  // a quarter turn counter-clockwise
};

// The orientation in an APP1 marker's data (from "Exif\0\0" on): the
// Orientation entry of the first IFD, 1..8; JPEG_ORIENT_NORMAL when the data
// are no EXIF block, hold no such entry or give a value outside 1..8.
JpegOrientation JpegExifOrientation(const uint8_t* data, size_t size);
