// SPDX-License-Identifier: MIT
// PNG loader: every colour type and depth through the system's libpng, into
// an 8-bit (palette, grey) or 24-bit packed DIB.
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

LoadResult LoadPng(LoadContext& load);
