// SPDX-License-Identifier: MIT
// PCX loader: header, colour tables, run-length decoding.
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

LoadResult LoadPcx(LoadContext& load);
