// SPDX-License-Identifier: MIT
// TGA loader: header, colour map, pixel decoding with origin and interleave.
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

LoadResult LoadTga(LoadContext& load);
