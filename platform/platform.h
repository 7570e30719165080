// SPDX-License-Identifier: MIT
// What the layer offers the program beyond the system calls: the choice of
// display, the pixels a window and a device bitmap show, input from a
// display, what the DIB conversion takes, the memory ceilings. What only
// tests, fuzz targets and benchmarks use is in platform/testing.h.
#pragma once

#include <cstdint>

#include "platform/win16.h"

namespace platform {

// ---- Displays --------------------------------------------------------------

enum class DisplayKind {
    Headless,  // an in-memory screen; the default
    Desktop,   // the desktop's (X11 or SDL2): one host window per top-level window
};

// Chooses the display for windows created from now on. Headless needs
// nothing; Desktop is opened at the first CreateWindow, which fails when no
// display can be had.
void UseDisplay(DisplayKind kind);
// Makes the desktop's displays available; defined in their own library
// (vistrel_desktop), which only the viewer links.
void InstallDesktopDisplay();

// A window's own pixels (client area and scroll bars), 0x00RRGGBB, row by
// row from the top. Width and height are the window's size.
const uint32_t* WindowPixels(HWND window, int* width, int* height);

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
// With CBM_INIT, CreateDIBitmap of an uncompressed picture converts its rows
// only when they are first drawn or read (BitBlt converts the rows it copies,
// BitmapPixels all of them), so that a picture larger than its window is on
// the screen before the rest is converted, and rows never shown cost no
// memory. The caller leaves the bits where they are, unchanged, until the
// bitmap is deleted; freeing or resizing the global block that holds them
// converts what is left first. RLE pictures are converted at once.
constexpr DWORD CBM_DEFERRED = 0x40000000;

// ---- Input, as the display or a test delivers it -----------------------------
// Coordinates are relative to the window's top-left corner (the client area's
// top-left corner, since the scroll bars sit at the right and bottom).

enum class MouseButton { Left, Right };
// A button pressed or let go at the time (GetTickCount's clock) the host
// says it happened: double clicks are timed by when the presses were made, not by when the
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

// ---- Memory ceilings -----------------------------------------------------------

// Ceilings that keep a request the machine cannot honour from being tried;
// a loader checks a picture's size against them before it asks.
struct MemoryLimits {
    uint64_t maxBlock = 768ull << 20;  // one global block or device bitmap
    uint64_t maxTotal = 2048ull << 20; // all global blocks and bitmaps together
};
MemoryLimits GetMemoryLimits();
uint64_t LiveBytes();  // bytes held in global blocks and device bitmaps

}  // namespace platform
