// SPDX-License-Identifier: MIT
// What the GDI files of the layer share: the one table of objects and DCs,
// the system palette and the drawing target of a DC. Nothing outside the
// gdi_*.cpp files includes this.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/internal.h"

namespace platform::gdi {

enum class ObjectKind : uint8_t { Free, Brush, Palette, Bitmap, Dc };

enum class DcKind : uint8_t {
    Screen,  // GetDC(0): takes palettes, draws nowhere
    Window,  // GetDC(window): the client area
    Paint,   // CreateWindowDC: the client area, maybe narrowed to a clip
    Memory,  // CreateCompatibleDC: draws into its selected bitmap
};

struct DcState {
    DcKind kind = DcKind::Screen;
    HWND window = 0;
    bool hasClip = false;
    RECT clip{};  // device coordinates (a window's client area, a bitmap), when hasClip
    HPALETTE palette = 0;
    bool paletteBackground = false;
    HBITMAP bitmap = 0;  // memory DCs; the stock bitmap until a real one is selected
    HBRUSH brush = 0;
    int originX = 0;
    int originY = 0;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
};

// Rows of a bitmap made with CBM_DEFERRED that are not converted yet, and
// what converts them (gdi_dib.cpp).
struct DeferredRows;

struct BitmapState {
    uint32_t* pixels = nullptr;  // 0x00RRGGBB, width * height, row by row from the top
    int width = 0;               // 1.. pixels
    int height = 0;              // 1.. pixels
    uint64_t bytes = 0;          // charged to the memory ceilings
    std::shared_ptr<DeferredRows> deferred;  // null once every row is converted
};

// Converts what is not converted yet of columns left..right - 1 of rows
// top..bottom - 1 (from the top, clipped to the bitmap); every call that
// reads or writes a bitmap's pixels makes the part it touches ready first.
void ConvertRowsNow(BitmapState& bitmap, int64_t top, int64_t bottom, int64_t left, int64_t right);
inline void ConvertAllNow(BitmapState& bitmap) {
    if (bitmap.deferred) ConvertRowsNow(bitmap, 0, bitmap.height, 0, bitmap.width);
}

// Objects and DCs share one table, so a handle names exactly one thing and
// DeleteObject on a DC (or DeleteDC on a bitmap) is simply refused.
struct GdiObject {
    ObjectKind kind = ObjectKind::Free;
    bool stock = false;
    uint32_t brushColor = 0;                    // brushes: 0x00RRGGBB
    std::vector<PALETTEENTRY> paletteEntries;   // palettes
    BitmapState bitmap;                         // bitmaps
    DcState dc;                                 // DCs
};

// A new slot of the given kind, or 0 when every 16-bit handle is taken.
// References to table entries stay valid while others are added.
HANDLE NewObject(ObjectKind kind);
void FreeObject(HANDLE handle);
GdiObject* FindObject(HANDLE handle, ObjectKind kind);
DcState* FindDc(HDC dc);
BitmapState* FindBitmap(HBITMAP bitmap);

// A new device bitmap of width x height pixels (each 1 or more), charged to
// the memory ceilings and counted; black when cleared, else its pixels hold
// anything until the caller writes every one. 0 when the size passes a
// ceiling, memory or a handle cannot be had.
HBITMAP NewDeviceBitmap(int64_t width, int64_t height, bool cleared);

HPALETTE StockPalette();
HBITMAP StockBitmap();
HBRUSH StockBrush(int index);  // WHITE_BRUSH or BLACK_BRUSH

// The 20 colours the system palette always holds: entries 0..9 and 246..255.
constexpr int SYSTEM_PALETTE_SIZE = 256;
constexpr int STATIC_COLORS_LOW = 10;
extern const PALETTEENTRY STATIC_COLORS[20];
void ResetSystemPalette();
void PaletteDeleted(HPALETTE palette);

// Where a DC's pixels go: origin is the pixel at device (0, 0), rows stride
// pixels apart; only [clip) may be written. window is the window to tell of
// a change, 0 for a bitmap.
struct DrawTarget {
    uint32_t* origin = nullptr;
    int64_t stride = 0;
    RECT clip{};
    HWND window = 0;
};
// False when the DC draws nowhere (the screen, a vanished window).
bool GetDrawTarget(const DcState& dc, DrawTarget* target);

}  // namespace platform::gdi
