// SPDX-License-Identifier: MIT
// JPEG loader: baseline and progressive files through the system's libjpeg,
// into an 8-bit (grey) or 24-bit packed DIB, turned as the file's EXIF
// orientation says.
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

LoadResult LoadJpeg(LoadContext& load);
