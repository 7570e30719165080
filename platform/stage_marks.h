// SPDX-License-Identifier: MIT
// Marks of the steps from start to the picture on the screen, for the
// window bench. Only a bench build (VISTREL_BENCH) has them: there, with
// VISTREL_STAGE_MARKS naming a file, each mark appends "name nanoseconds"
// (CLOCK_MONOTONIC) to it as it happens, so a program killed at any point
// has written what it reached. In every other build a mark is nothing, and
// the viewer reads no such variable.
#pragma once

namespace platform {

#ifdef VISTREL_BENCH
void MarkStage(const char* name);
#else
inline void MarkStage(const char*) {}
#endif

}  // namespace platform
