// SPDX-License-Identifier: MIT
// BMP and DIB files: the loader.
#pragma once

#include "dib/load.h"

LoadResult LoadBmp(LoadContext& load);
