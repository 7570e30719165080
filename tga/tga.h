// SPDX-License-Identifier: MIT
// TGA loader: header, colour map, pixel decoding with origin and interleave.
#pragma once

#include <cstdint>

#include "platform/win16.h"

int16_t LoadTga(HWND window);
