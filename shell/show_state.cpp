// SPDX-License-Identifier: MIT
// The show's one record, and its reset for tests.
#include "shell/show_state.h"

#include <cstring>

#include "dib/dib.h"
#include "dib/load.h"
#include "shell/shell_internal.h"
#include "shell/testing.h"

ShowState Show;

void ResetShowState() {
    ReleaseFittedPicture();
    ReleaseCurrentImage();
    CurrentImage = CurrentImageRecord{};
    std::memset(currentFileName, 0, sizeof currentFileName);
    std::memset(fileNameToOpen, 0, sizeof fileNameToOpen);
    Show = ShowState{};
}
