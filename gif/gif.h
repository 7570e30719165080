// SPDX-License-Identifier: MIT
// GIF loader: the stream up to its first image, the LZW decoder, the rows.
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

LoadResult LoadGif(LoadContext& load);
