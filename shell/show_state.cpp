// SPDX-License-Identifier: MIT
// The show's one record, and its reset for tests.
#include "shell/show_state.h"

#include "dib/dib.h"
#include "shell/shell_internal.h"
#include "shell/testing.h"

ShowState Show;

void ResetShowState() {
    ReleaseFittedPicture();
    // The picture's handles are given back before the record that holds them
    // is overwritten.
    ReleaseCurrentImage(Show.CurrentImage);
    Show = ShowState{};
}
