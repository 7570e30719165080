// SPDX-License-Identifier: MIT
// What the layer offers beyond the system calls: the choice of display, the
// clock, input from a display or a test, name resolution for the standard
// library's streams, live counts and fault injection.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win16.h"

namespace platform {

// ---- Displays --------------------------------------------------------------

enum class DisplayKind {
    Headless,  // an in-memory screen; the default
    Sdl2,      // one host window per top-level window
};

// Chooses the display for windows created from now on. Headless needs
// nothing; Sdl2 is opened at the first CreateWindow, which fails when no
// display can be had.
void UseDisplay(DisplayKind kind);
// Makes the SDL2 display available; defined in the SDL2 display's own
// library (vistrel_display_sdl), which only the viewer links.
void InstallSdlDisplay();
DisplayKind CurrentDisplay();

// The headless screen's size (default 1024 x 768), and the frame a window
// manager would draw around each window (default none): the largest window
// is the screen less the frame.
void SetHeadlessScreenSize(int width, int height);
void SetHeadlessFrame(int left, int top, int right, int bottom);

// A window's own pixels (client area and scroll bars), 0x00RRGGBB, row by
// row from the top. Width and height are the window's size.
const uint32_t* WindowPixels(HWND window, int* width, int* height);
uint32_t WindowPixel(HWND window, int x, int y);  // client coordinates

// A device bitmap's pixels, 0x00RRGGBB, row by row from the top.
const uint32_t* BitmapPixels(HBITMAP bitmap, int* width, int* height);

// ---- DIB conversion ---------------------------------------------------------

// Whether CreateDIBitmap can convert a DIB with this header at all: its bit
// count, compression, masks (for BI_BITFIELDS the three DWORDs behind the
// 40-byte header in info) and size within the memory ceilings. CreateDIBitmap
// refuses exactly what this refuses; a DIB that passes can still fail for want
// of memory or GDI objects.
bool DibConvertible(const BITMAPINFOHEADER* header, const BITMAPINFO* info);
// Whether three BI_BITFIELDS masks (red, green, blue) can be converted at
// bitCount bits (16 or 32): each one run of set bits inside the pixel, none
// empty, no two sharing a bit.
bool DibMasksUsable(const DWORD masks[3], int bitCount);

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
// With CBM_INIT, CreateDIBitmap of an uncompressed picture converts its rows
// only when they are first drawn or read (BitBlt converts the rows it copies,
// BitmapPixels all of them), so that a picture larger than its window is on
// the screen before the rest is converted, and rows never shown cost no
// memory. The caller leaves the bits where they are, unchanged, until the
// bitmap is deleted; freeing or resizing the global block that holds them
// converts what is left first. RLE pictures are converted at once.
constexpr DWORD CBM_DEFERRED = 0x40000000;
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

// ---- Input, as the display or a test delivers it -----------------------------
// Coordinates are relative to the window's top-left corner (the client area's
// top-left corner, since the scroll bars sit at the right and bottom).

enum class MouseButton { Left, Right };
void InputMouseButton(HWND window, MouseButton button, bool down, int x, int y);
// The same, at the time (GetTickCount's clock) the host says it happened:
// double clicks are timed by when the presses were made, not by when the
// queue got to them.
void InputMouseButtonAt(HWND window, MouseButton button, bool down, int x, int y, DWORD time);
void InputMouseMove(HWND window, int x, int y);
void InputKey(HWND window, WPARAM virtualKey, bool down);  // a repeat is another down
void InputClose(HWND window);                             // the host's close button
void InputDestroyed(HWND window);                         // the host window is gone
// The mouse wheel: notches towards the end (down, right) when positive,
// towards the start when negative; a scroll request a notch, as the bar's
// arrows send, then SB_ENDSCROLL.
void InputWheel(HWND window, int notches, bool horizontal);
void InputMaximize(HWND window, bool maximized);
void InputResize(HWND window, int width, int height);      // the host changed the size
void InputActivate(HWND window, bool active);
// The screen or the window manager's frame changed: windows held back by the
// screen get what they can now of the size asked for (WM_SIZE queued), and
// every window hears of it (WM_DISPLAYCHANGE queued).
void InputScreenChanged();

// ---- Files -----------------------------------------------------------------

// Resolves a name as OpenFile does: an in-memory file's name first; then
// exactly as given; only when that does not exist, without regard to case
// and with '\' and '/' both separators, trying at each level the exact
// spelling first, then every folder that matches, until one holds the rest
// (each folder read once, and a bounded number of folders visited, however
// the tree loops back on itself). False when nothing matches.
bool ResolveFileName(const char* name, std::string* resolved);
// Folders read by the case-blind matching since the start: each folder at
// most once a resolution, and at most a bounded number of folders.
uint64_t DirectoryReads();
// The standard library's byte stream on a resolved name, counted as an open
// file until CloseByteStream. Like OpenFile, it opens regular files only.
std::FILE* OpenByteStream(const char* name);
void CloseByteStream(std::FILE* stream);

// In-memory files, for tests and fuzz targets: until removed, the name opens
// (through OpenFile and OpenByteStream, exactly or differing in case or
// separator, ahead of any file on disk) as a regular file that holds a copy of
// the bytes. Putting under a name again rewrites that file in place, as a disk
// file rewritten would be. False when the memory file cannot be made.
bool PutMemoryFile(const std::string& name, const uint8_t* data, size_t size);
void RemoveMemoryFile(const std::string& name);
void RemoveMemoryFiles();

// ---- Accounting and faults ---------------------------------------------------

struct LiveCounts {
    int globalBlocks = 0;
    int localBlocks = 0;
    int gdiObjects = 0;  // palettes, bitmaps (stock objects not counted)
    int dcs = 0;
    int files = 0;  // OpenFile handles and byte streams
    bool operator==(const LiveCounts&) const = default;
};
LiveCounts GetLiveCounts();

// Ceilings that keep a request the machine cannot honour from being tried.
struct MemoryLimits {
    uint64_t maxBlock = 768ull << 20;  // one global block or device bitmap
    uint64_t maxTotal = 2048ull << 20; // all global blocks and bitmaps together
};
void SetMemoryLimits(const MemoryLimits& limits);
MemoryLimits GetMemoryLimits();
uint64_t LiveBytes();  // bytes held in global blocks and device bitmaps

// Fault injection: the n-th allocation from now (1 = the next one) fails.
// 0 turns it off. Allocation counts GlobalAlloc, GlobalReAlloc and LocalAlloc.
void FailNthAllocation(int n);
// Fails the n-th GDI object creation from now (CreatePalette, CreateDIBitmap)
// that gets as far as its handle: a call refused before (a bad argument, a
// bitmap over the ceilings) does not count. The handle is refused after a
// bitmap's pixel memory was taken, which goes back.
void FailNthGdiCreation(int n);
// Number of allocations and of GDI creations (as counted above) since the start.
uint64_t AllocationCount();
uint64_t GdiCreationCount();

// Forgets every window, class, message, timer and palette state, the clock
// and the fault settings; blocks, files and objects still held stay held.
void ResetUser();

}  // namespace platform
