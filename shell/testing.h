// SPDX-License-Identifier: MIT
// What only tests and fuzz targets ask of the shell. The program's own
// folders may not include it (the build's layer check).
#pragma once

#include <cstdint>

#include "dib/load.h"
#include "platform/win16.h"

// Puts the show (Show), the picture on show and the file names back to their
// start values: tests run many shows in one process. Releases the current
// image.
void ResetShowState();
// One loader run as the loader choice runs it, on the show's record: the
// context opens Show.fileNameToOpen, makes Show.CurrentImage, fits window
// through Show.loadHost, and its reason is left in Show.loadFailure. Gives
// the loader's result. Nothing else of the loader choice is done: names,
// title and the clearing of a turn without a picture are the caller's.
int16_t RunLoader(Loader loader, HWND window);
