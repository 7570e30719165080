// SPDX-License-Identifier: MIT
// BMP and DIB files: the loader, and the readers of a file's header and of
// a whole packed DIB.
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

LoadResult LoadBmp(LoadContext& load);
// The header and colour table at the file's position, as a 40-byte header
// block; 0 for a file this program cannot show.
HGLOBAL ReadDibHeader(HFILE file);
// The file as a packed DIB, bottom-up; 0 when it cannot be had.
HGLOBAL ReadPackedDib(const char* name);
// count bytes in reads of at most 32 KB; count, or 0 when the file ends first.
uint32_t ReadInChunks(uint32_t count, uint8_t* destination, HFILE file);
