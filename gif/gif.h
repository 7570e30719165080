// SPDX-License-Identifier: MIT
// GIF loader: the stream up to its first image, the LZW decoder, the rows.
#pragma once

#include <cstdint>

#include "platform/win16.h"

int16_t LoadGif(HWND window);
