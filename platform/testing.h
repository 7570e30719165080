// SPDX-License-Identifier: MIT
// What only tests, fuzz targets and benchmarks ask of the layer: the headless
// screen's geometry and pixels, the choice of conversion kernels and threads,
// the manual clock, a mouse press without a time, in-memory files, live
// counts, memory ceilings and fault injection, and a reset between cases.
// The program's own folders may not include it (the build's layer check).
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace platform {

// ---- The headless display ----------------------------------------------------

// The headless screen's size (default 1024 x 768), and the frame a window
// manager would draw around each window (default none): the largest window
// is the screen less the frame.
void SetHeadlessScreenSize(int width, int height);
void SetHeadlessFrame(int left, int top, int right, int bottom);

// One of WindowPixels, in client coordinates.
uint32_t WindowPixel(HWND window, int x, int y);

// ---- DIB conversion ---------------------------------------------------------

// The instructions CreateDIBitmap converts uncompressed rows with: plain
// code, or vector kernels of SSSE3 or AVX2. Every choice gives the same
// pixels; the default is the widest this processor runs.
enum class DibKernels { Plain, Ssse3, Avx2 };
DibKernels WidestDibKernels();
// An uncompressed picture of at least this many pixels is converted on
// several threads, one for each DIB_PIXELS_PER_THREAD up to the processor's
// cores and at most DIB_MAX_THREADS, all joined before CreateDIBitmap
// returns; a smaller one on the caller's thread alone. Below that size, or
// beyond that many threads, starting a thread gains less than it costs.
constexpr uint64_t DIB_THREADED_PIXELS = uint64_t{2} << 20;
constexpr uint64_t DIB_PIXELS_PER_THREAD = uint64_t{1} << 19;
constexpr int DIB_MAX_THREADS = 8;
// For tests that compare the ways: the kernels to use (held to the widest the
// processor runs) and whether large pictures may take threads. The default
// is WidestDibKernels() with threads.
void SetDibConversion(DibKernels kernels, bool threads);
// For the fuzz targets, whose pictures are small: threads from fromPixels
// on, one for each perThread pixels (either 0: the sizes above).
void SetDibThreadSizes(uint64_t fromPixels, uint64_t perThread);
// The threads the last CreateDIBitmap of an uncompressed picture converted
// its rows on (1: the caller's alone; 0: none converted yet).
int LastDibConversionThreads();

// ---- Clock -----------------------------------------------------------------

// The manual clock stands still until a test advances it; timers then fall
// due as the time passes. The real clock is the monotonic one.
void UseManualClock(bool manual);
void AdvanceClock(DWORD ms);

// Called by GetMessage when nothing is pending. With the headless display
// and no hook, GetMessage moves the manual clock on to the next timer, and
// ends the loop (returns FALSE) when no timer runs, since no input can come.
using IdleHook = void (*)();
void SetIdleHook(IdleHook hook);

// ---- Input -------------------------------------------------------------------

// InputMouseButtonAt at the current time.
void InputMouseButton(HWND window, MouseButton button, bool down, int x, int y);

// ---- Files -----------------------------------------------------------------

// In-memory files, for tests and fuzz targets: until removed, the name opens
// (through OpenFile, exactly or differing in case or separator, ahead of any
// file on disk) as a regular file that holds a copy of the bytes. Putting
// under a name again rewrites that file in place, as a disk file rewritten
// would be. False when the memory file cannot be made.
bool PutMemoryFile(const std::string& name, const uint8_t* data, size_t size);
void RemoveMemoryFile(const std::string& name);
void RemoveMemoryFiles();

// Resolves a name as OpenFile does: an in-memory file's name first; then
// exactly as given; only when that does not exist, without regard to case
// and with '\' and '/' both separators, trying at each level the exact
// spelling first, then every folder that matches, until one holds the rest
// (each folder read once, and a bounded number of folders visited, however
// the tree loops back on itself). False when nothing matches.
bool ResolveFileName(const char* name, std::string* resolved);
// Folders read by the case-blind matching of names since the start: each
// folder at most once a resolution, and at most a bounded number of folders.
uint64_t DirectoryReads();

// ---- Accounting and faults ---------------------------------------------------

struct LiveCounts {
    int globalBlocks = 0;
    int localBlocks = 0;
    int gdiObjects = 0;  // palettes, bitmaps (stock objects not counted)
    int dcs = 0;
    int files = 0;  // OpenFile handles
    bool operator==(const LiveCounts&) const = default;
};
LiveCounts GetLiveCounts();

// Other ceilings than the machine's (MemoryLimits).
void SetMemoryLimits(const MemoryLimits& limits);

// Fault injection: the n-th allocation from now (1 = the next one) fails.
// 0 turns it off. Allocation counts GlobalAlloc, GlobalReAlloc and LocalAlloc.
void FailNthAllocation(int n);
// Fails the n-th GDI object creation from now (CreatePalette, CreateDIBitmap,
// CreateCompatibleBitmap) that gets as far as its handle: a call refused
// before (a bad argument, a bitmap over the ceilings) does not count. The
// handle is refused after a bitmap's pixel memory was taken, which goes back.
void FailNthGdiCreation(int n);
// Number of allocations and of GDI creations (as counted above) since the start.
uint64_t AllocationCount();
uint64_t GdiCreationCount();

// Forgets every window, class, message, timer and palette state, the clock
// and the fault settings; blocks, files and objects still held stay held.
void ResetUser();

}  // namespace platform

// A window call the program never makes, kept for tests that look at a
// window's pending paint.
BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
