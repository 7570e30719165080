// SPDX-License-Identifier: MIT
// PCX loader: header, colour tables, run-length decoding.
#pragma once

#include <cstdint>

#include "platform/win16.h"

int16_t LoadPcx(HWND window);
