// SPDX-License-Identifier: MIT
// What only tests and fuzz targets ask of the shell. The program's own
// folders may not include it (the build's layer check).
#pragma once

// Puts the show (Show), the picture on show and the file names back to their
// start values: tests run many shows in one process. Releases the current
// image.
void ResetShowState();
