// SPDX-License-Identifier: MIT
// The GDI object table: stock objects, palettes, bitmaps and DCs, and the
// calls that create, select, query and delete them.
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/gdi_internal.h"

namespace platform::gdi {
namespace {

// Fixed slots of the stock objects; they exist from the first use of the
// table on and are never freed.
constexpr HANDLE STOCK_WHITE_BRUSH = 1;
constexpr HANDLE STOCK_BLACK_BRUSH = 2;
constexpr HANDLE STOCK_DEFAULT_PALETTE = 3;
constexpr HANDLE STOCK_BITMAP = 4;
constexpr size_t MAX_HANDLES = 0x10000;  // handles are 16 bits, 0 is never one

// A memory DC holds this 1 x 1 black bitmap until a real one is selected.
uint32_t stockBitmapPixel = 0;

// A handle is an index into slots, and freeList holds the indexes of freed slots that NewObject
// may hand out again. Stock slots never enter freeList because DeleteObject returns before freeing
// them.
struct Table {
    std::deque<GdiObject> slots;  // a deque keeps references stable as it grows
    std::vector<HANDLE> freeList;

    Table() {
        // Makes slots 0 to 4: slot 0 stays Free so that handle 0 names nothing, and 1 to 4 take
        // the stock objects. New handles therefore start at 5.
        slots.resize(STOCK_BITMAP + 1);
        auto stock = [this](HANDLE h, ObjectKind kind) -> GdiObject& {
            slots[h].kind = kind;
            slots[h].stock = true;
            return slots[h];
        };
        stock(STOCK_WHITE_BRUSH, ObjectKind::Brush).brushColor = 0x00FFFFFF;
        stock(STOCK_BLACK_BRUSH, ObjectKind::Brush).brushColor = 0x00000000;
        stock(STOCK_DEFAULT_PALETTE, ObjectKind::Palette)
            .paletteEntries.assign(std::begin(STATIC_COLORS), std::end(STATIC_COLORS));
        // The pixel is a static variable and not heap memory, and the bitmap is charged 0 bytes,
        // so it must never reach the std::free in DeleteObject; its stock flag keeps it out.
        stock(STOCK_BITMAP, ObjectKind::Bitmap).bitmap = BitmapState{&stockBitmapPixel, 1, 1, 0, nullptr};
    }
};

Table& Objects() {
    static Table table;
    return table;
}

// Every kind of DC is made here. The clip is copied, so the caller's RECT need not outlive the
// call, and the DC is counted only once it has a slot, which keeps the count in step with FreeDc.
HDC NewDc(DcKind kind, HWND window, const RECT* clip) {
    HDC h = NewObject(ObjectKind::Dc);
    if (h == 0) return 0;
    DcState& dc = Objects().slots[h].dc;
    dc = DcState{};
    dc.kind = kind;
    dc.window = window;
    dc.palette = STOCK_DEFAULT_PALETTE;
    dc.brush = STOCK_WHITE_BRUSH;
    if (kind == DcKind::Memory) dc.bitmap = STOCK_BITMAP;
    if (clip) {
        dc.hasClip = true;
        dc.clip = *clip;
    }
    detail::CountDcs(1);
    return h;
}

// The caller must already have checked that h is a live DC. Objects selected into it are left
// alone and stay valid.
void FreeDc(HDC h) {
    FreeObject(h);
    detail::CountDcs(-1);
}

// A deleted palette or bitmap must not stay behind in a DC that still
// holds it; the DC falls back to the stock object.
void ForgetInDcs(HANDLE handle, ObjectKind kind) {
    for (GdiObject& o : Objects().slots) {
        if (o.kind != ObjectKind::Dc) continue;
        if (kind == ObjectKind::Palette && o.dc.palette == handle) o.dc.palette = STOCK_DEFAULT_PALETTE;
        if (kind == ObjectKind::Bitmap && o.dc.bitmap == handle) o.dc.bitmap = STOCK_BITMAP;
    }
}

}  // namespace

HANDLE NewObject(ObjectKind kind) {
    Table& t = Objects();
    HANDLE h;
    // The handle freed last is reused first: after 7 and then 9 are freed, the next object gets 9.
    // A stale handle can therefore come to name a new object.
    if (!t.freeList.empty()) {
        h = t.freeList.back();
        t.freeList.pop_back();
    } else {
        // Checked before growing: with 65536 slots the last handle, 65535, is taken, and one more
        // index would not fit into 16 bits.
        if (t.slots.size() >= MAX_HANDLES) return 0;
        t.slots.emplace_back();
        h = static_cast<HANDLE>(t.slots.size() - 1);
    }
    t.slots[h] = GdiObject{};
    t.slots[h].kind = kind;
    return h;
}

// Checks nothing: the handle must be live and not stock, and freeing it twice would give two later
// objects the same slot. Pixels and their byte charge must be released beforehand, since the reset
// loses both.
void FreeObject(HANDLE handle) {
    Table& t = Objects();
    t.slots[handle] = GdiObject{};
    t.freeList.push_back(handle);
}

GdiObject* FindObject(HANDLE handle, ObjectKind kind) {
    Table& t = Objects();
    if (handle == 0 || handle >= t.slots.size() || t.slots[handle].kind != kind) return nullptr;
    return &t.slots[handle];
}

DcState* FindDc(HDC dc) {
    GdiObject* o = FindObject(dc, ObjectKind::Dc);
    return o ? &o->dc : nullptr;
}

BitmapState* FindBitmap(HBITMAP bitmap) {
    GdiObject* o = FindObject(bitmap, ObjectKind::Bitmap);
    return o ? &o->bitmap : nullptr;
}

HPALETTE StockPalette() {
    Objects();
    return STOCK_DEFAULT_PALETTE;
}

HBITMAP StockBitmap() {
    Objects();
    return STOCK_BITMAP;
}

HBRUSH StockBrush(int index) {
    Objects();
    if (index == WHITE_BRUSH) return STOCK_WHITE_BRUSH;
    if (index == BLACK_BRUSH) return STOCK_BLACK_BRUSH;
    return 0;
}

}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

namespace platform {

// Deferred rows are converted first because the caller reads the memory directly. The bitmap keeps
// ownership, so the pointer is good only until DeleteObject; an unknown handle gives nullptr and
// sizes of 0.
const uint32_t* BitmapPixels(HBITMAP bitmap, int* width, int* height) {
    BitmapState* b = FindBitmap(bitmap);
    if (b) ConvertAllNow(*b);
    if (width) *width = b ? b->width : 0;
    if (height) *height = b ? b->height : 0;
    return b ? b->pixels : nullptr;
}

namespace detail {

HDC CreateWindowDC(HWND window, const RECT* clip) {
    if (window == 0 || !IsWindow(window)) return 0;
    return NewDc(DcKind::Paint, window, clip);
}

void FreeWindowDC(HDC dc) {
    DcState* d = FindDc(dc);
    // Only DCs from CreateWindowDC are freed here; those from GetDC go through ReleaseDC and
    // memory DCs through DeleteDC.
    if (d && d->kind == DcKind::Paint) FreeDc(dc);
}

uint32_t BrushColor(HBRUSH brush) {
    GdiObject* o = FindObject(brush, ObjectKind::Brush);
    return o ? o->brushColor : 0;
}

void ResetGdi() { ResetSystemPalette(); }

}  // namespace detail
}  // namespace platform

HDC GetDC(HWND window) {
    if (window == 0) return NewDc(DcKind::Screen, 0, nullptr);
    if (!IsWindow(window)) return 0;
    return NewDc(DcKind::Window, window, nullptr);
}

int ReleaseDC(HWND window, HDC dc) {
    DcState* d = FindDc(dc);
    // The window must be the one given to GetDC, so a screen DC is released with window 0. Memory
    // DCs also hold window 0, which is why the kind is tested next.
    if (!d || d->window != window) return 0;
    if (d->kind != DcKind::Screen && d->kind != DcKind::Window) return 0;
    FreeDc(dc);
    return 1;
}

HDC CreateCompatibleDC(HDC dc) {
    // The given DC is only checked for existence; the new one takes no settings from it.
    if (dc != 0 && !FindDc(dc)) return 0;
    return NewDc(DcKind::Memory, 0, nullptr);
}

BOOL DeleteDC(HDC dc) {
    DcState* d = FindDc(dc);
    if (!d || d->kind != DcKind::Memory) return FALSE;
    FreeDc(dc);
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    if (index == DEFAULT_PALETTE) return StockPalette();
    return StockBrush(index);
}

BOOL DeleteObject(HGDIOBJ object) {
    Table& t = Objects();
    if (object == 0 || object >= t.slots.size()) return FALSE;
    GdiObject& o = t.slots[object];
    if (o.kind == ObjectKind::Free || o.kind == ObjectKind::Dc) return FALSE;
    // Deleting a stock object reports success but leaves it in place.
    if (o.stock) return TRUE;
    if (o.kind == ObjectKind::Bitmap) {
        std::free(o.bitmap.pixels);
        detail::ReturnBytes(o.bitmap.bytes);
    }
    // Clears the palette's ownership of the system palette; otherwise a new palette given the same
    // handle would pass for the owner in RealizePalette.
    if (o.kind == ObjectKind::Palette) PaletteDeleted(object);
    // Must precede FreeObject, which resets o.kind to Free and makes the handle available for
    // reuse.
    ForgetInDcs(object, o.kind);
    FreeObject(object);
    detail::CountGdiObjects(-1);
    return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DcState* d = FindDc(dc);
    if (!d) return 0;
    if (FindObject(object, ObjectKind::Bitmap)) {
        // Only a memory DC draws into a bitmap.
        if (d->kind != DcKind::Memory) return 0;
        HGDIOBJ previous = d->bitmap;
        d->bitmap = object;
        return previous;
    }
    if (FindObject(object, ObjectKind::Brush)) {
        HGDIOBJ previous = d->brush;
        d->brush = object;
        return previous;
    }
    // Selected as a foreground palette, so RealizePalette may let it take over the free system
    // entries.
    if (FindObject(object, ObjectKind::Palette)) return SelectPalette(dc, object, FALSE);
    return 0;
}

int GetObject(HGDIOBJ object, int size, void* out) {
    if (GdiObject* o = FindObject(object, ObjectKind::Bitmap)) {
        BITMAP info{};
        info.bmType = 0;
        info.bmWidth = o->bitmap.width;
        info.bmHeight = o->bitmap.height;
        info.bmWidthBytes = 4 * o->bitmap.width;
        info.bmPlanes = 1;
        info.bmBitsPixel = 32;
        info.bmBits = nullptr;
        if (!out) return static_cast<int>(sizeof info);
        if (size <= 0) return 0;
        // A short buffer gets only the leading bytes of the structure, and the return value tells
        // how many were copied.
        size_t n = static_cast<size_t>(size) < sizeof info ? static_cast<size_t>(size) : sizeof info;
        std::memcpy(out, &info, n);
        return static_cast<int>(n);
    }
    if (GdiObject* o = FindObject(object, ObjectKind::Palette)) {
        if (!out) return static_cast<int>(sizeof(WORD));
        if (size < static_cast<int>(sizeof(WORD))) return 0;
        // For a palette the answer is only its number of entries, as one WORD: 20 for the stock
        // palette.
        WORD count = static_cast<WORD>(o->paletteEntries.size());
        std::memcpy(out, &count, sizeof count);
        return static_cast<int>(sizeof count);
    }
    return 0;
}

DWORD SetWindowOrg(HDC dc, int x, int y) {
    DcState* d = FindDc(dc);
    if (!d) return 0;
    // The old origin is packed with x in the low word and y in the high one: (5, 3) returns
    // 0x00030005. Only the low 16 bits of each fit, while the DC itself keeps full ints.
    DWORD previous = static_cast<DWORD>(MAKELPARAM(static_cast<WORD>(d->originX),
                                                   static_cast<WORD>(d->originY)));
    d->originX = x;
    d->originY = y;
    return previous;
}

int SetBkMode(HDC dc, int mode) {
    DcState* d = FindDc(dc);
    // Returning 0 is unambiguous as failure, since neither mode has that value.
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int previous = d->bkMode;
    d->bkMode = mode;
    return previous;
}
