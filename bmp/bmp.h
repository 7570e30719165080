// SPDX-License-Identifier: MIT
// BMP and DIB files: the loader.
#pragma once

#include <cstdint>

#include "platform/win16.h"

int16_t LoadBmp(HWND window);
