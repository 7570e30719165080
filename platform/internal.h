// SPDX-License-Identifier: MIT
// What the parts of the layer need of each other. Nothing outside platform/
// includes this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/testing.h"
#include "platform/win16.h"

namespace platform::detail {

// ---- memory.cpp ------------------------------------------------------------

// Device bitmaps are charged to the same ceilings as global blocks.
bool ReserveBytes(uint64_t bytes);  // false when a ceiling would be passed
void ReturnBytes(uint64_t bytes);
// Consumes one step of the allocation fault counter; true = fail this one.
bool TakeAllocationFault();
// Consumes one step of the GDI creation fault counter; true = fail this one.
bool TakeGdiFault();
// The end of the locked global block that holds p, or nullptr when p lies in
// no global block. Lets CreateDIBitmap stay inside the caller's data.
const uint8_t* GlobalBlockEnd(const void* p);
// A global block's bytes are about to be freed or moved: the bitmaps still
// to be converted from them are converted now (gdi_dib.cpp).
void DibBlockGoing(const uint8_t* begin, const uint8_t* end);

void CountGdiObjects(int delta);
void CountDcs(int delta);
void CountFiles(int delta);

// ---- memory_files.cpp ------------------------------------------------------

// The path a name of an in-memory file resolves to; false for any other name.
bool ResolveMemoryFile(const char* name, std::string* resolved);

// ---- USER (windows.cpp) ----------------------------------------------------

// A window's pixels: the whole window, client area at the top-left.
struct WindowSurface {
    int width = 0;
    int height = 0;
    uint32_t* pixels = nullptr;  // width * height, row by row from the top
    RECT client{};               // the client area within the surface
};
bool GetWindowSurface(HWND window, WindowSurface* surface);
// Tells the display that pixels of the window changed: all of them, or
// those within area (window coordinates).
void SurfaceChanged(HWND window);
void SurfaceChanged(HWND window, const RECT& area);
// Sends WM_PALETTECHANGED to every top-level window; wParam = source.
void BroadcastPaletteChanged(HWND source);
// The class brush of a window (for WM_ERASEBKGND).
HBRUSH ClassBackground(HWND window);

// ---- GDI (gdi_objects.cpp) -------------------------------------------------

// A DC that draws into a window's client area, clipped to clip (client
// coordinates) when given. Counted as a live DC until FreeWindowDC.
HDC CreateWindowDC(HWND window, const RECT* clip);
void FreeWindowDC(HDC dc);
// 0x00RRGGBB of a solid or stock brush.
uint32_t BrushColor(HBRUSH brush);
// Forgets the system palette and DC states (ResetUser).
void ResetGdi();

}  // namespace platform::detail
