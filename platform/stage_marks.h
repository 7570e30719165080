// SPDX-License-Identifier: MIT
// Marks of the steps from start to the picture on the screen, for the
// window bench: with VISTREL_STAGE_MARKS naming a file, each mark appends
// "name nanoseconds" (CLOCK_MONOTONIC) to it as it happens, so a program
// killed at any point has written what it reached. Without the variable a
// mark is one test of a flag.
#pragma once

namespace platform {

void MarkStage(const char* name);

}  // namespace platform
