// Placeholder GDI layer so that everything links while the real one is
// written. Each function does nothing and reports failure.
#include "platform/internal.h"

namespace platform {
// Creation calls answer handle 0 and the rest 0, FALSE or null, with no state kept between calls,
// so a caller is on its failure path from its first GDI request.
const uint32_t* BitmapPixels(HBITMAP, int*, int*) { return nullptr; }
}
namespace platform::detail {
HDC CreateWindowDC(HWND, const RECT*) { return 0; }
void FreeWindowDC(HDC) {}
uint32_t BrushColor(HBRUSH) { return 0; }
void ResetGdi() {}
}  // namespace platform::detail

HDC GetDC(HWND) { return 0; }
int ReleaseDC(HWND, HDC) { return 0; }
HPALETTE CreatePalette(const LOGPALETTE*) { return 0; }
HPALETTE SelectPalette(HDC, HPALETTE, BOOL) { return 0; }
UINT RealizePalette(HDC) { return 0; }
int UpdateColors(HDC) { return 0; }
BOOL DeleteObject(HGDIOBJ) { return FALSE; }
HGDIOBJ GetStockObject(int) { return 0; }
HGDIOBJ SelectObject(HDC, HGDIOBJ) { return 0; }
// The buffer stays unwritten, so its contents mean nothing after the 0.
int GetObject(HGDIOBJ, int, void*) { return 0; }
// Returns before the header or bits are read: no memory is reserved, and neither the live counts
// nor the GDI fault countdown moves.
HBITMAP CreateDIBitmap(HDC, const BITMAPINFOHEADER*, DWORD, const void*, const BITMAPINFO*, UINT) { return 0; }
HDC CreateCompatibleDC(HDC) { return 0; }
BOOL DeleteDC(HDC) { return FALSE; }
BOOL BitBlt(HDC, int, int, int, int, HDC, int, int, DWORD) { return FALSE; }
DWORD SetWindowOrg(HDC, int, int) { return 0; }
int SetBkMode(HDC, int) { return 0; }
int FillRect(HDC, const RECT*, HBRUSH) { return 0; }
