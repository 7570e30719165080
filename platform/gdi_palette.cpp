// SPDX-License-Identifier: MIT
// Logical palettes and the emulated 256-entry system palette. The display is
// true colour, so realising a palette changes no pixel; it keeps the
// bookkeeping the viewer reacts to: how many entries a realisation had to
// map, and the palette-changed notice to the other windows.
#include <algorithm>
#include <iterator>

#include "platform/gdi_internal.h"

namespace platform::gdi {

// The usual twenty VGA colours: the first ten and the last ten entries.
const PALETTEENTRY STATIC_COLORS[20] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};

namespace {

constexpr int FREE_FIRST = STATIC_COLORS_LOW;                            // 10
constexpr int FREE_END = SYSTEM_PALETTE_SIZE - STATIC_COLORS_LOW;         // 246
constexpr int FREE_ENTRIES = FREE_END - FREE_FIRST;                       // 236

uint32_t Rgb(const PALETTEENTRY& e) {
    return (static_cast<uint32_t>(e.peRed) << 16) | (static_cast<uint32_t>(e.peGreen) << 8) |
           e.peBlue;
}

struct SystemPalette {
    uint32_t colors[SYSTEM_PALETTE_SIZE]{};
    int freeUsed = 0;  // entries FREE_FIRST .. FREE_FIRST + freeUsed - 1 hold realised colours

};

// The colours one realisation tests against: the system palette's, and
// those it adds. A search of the 256 entries for each of a palette's 256
// colours cost more than the rest of a small picture's load.
class ColorSet {
public:
    explicit ColorSet(const SystemPalette& sys) {
        std::fill(std::begin(slots), std::end(slots), EMPTY);
        for (int i = 0; i < FREE_FIRST; ++i) Add(sys.colors[i]);
        for (int i = FREE_END; i < SYSTEM_PALETTE_SIZE; ++i) Add(sys.colors[i]);
        for (int i = FREE_FIRST; i < FREE_FIRST + sys.freeUsed; ++i) Add(sys.colors[i]);
    }
    bool Holds(uint32_t rgb) const { return slots[Find(rgb)] == rgb; }
    void Add(uint32_t rgb) { slots[Find(rgb)] = rgb; }

private:
    static constexpr uint32_t EMPTY = 0xFFFFFFFFu;  // no colour: they have 24 bits
    static constexpr uint32_t SLOTS = 512;           // never more than half full
    // The slot that holds rgb, or the empty one where it would go.
    uint32_t Find(uint32_t rgb) const {
        uint32_t i = (rgb * 2654435761u) >> 23;
        while (slots[i] != EMPTY && slots[i] != rgb) i = (i + 1) & (SLOTS - 1);
        return i;
    }
    uint32_t slots[SLOTS];
};

SystemPalette systemPalette;
// True while palette-changed notices are being delivered: a realisation made
// in answer to one announces nothing, so two windows with different palettes
// cannot volley notices without end.
bool announcing = false;
// The foreground palette that last took the free entries over; realising it
// again maps what still fits but does not start over.
HPALETTE owner = 0;

// Colours of the palette that the system palette lacks, each counted once.
int CountMissing(const std::vector<PALETTEENTRY>& entries, const SystemPalette& sys) {
    ColorSet held(sys);
    int freeUsed = sys.freeUsed;
    int missing = 0;
    for (const PALETTEENTRY& e : entries) {
        uint32_t rgb = Rgb(e);
        if (held.Holds(rgb)) continue;
        ++missing;
        if (freeUsed < FREE_ENTRIES) {
            held.Add(rgb);
            ++freeUsed;
        }
    }
    return missing;
}

}  // namespace

void ResetSystemPalette() {
    systemPalette = SystemPalette{};
    for (int i = 0; i < STATIC_COLORS_LOW; ++i) {
        systemPalette.colors[i] = Rgb(STATIC_COLORS[i]);
        systemPalette.colors[FREE_END + i] = Rgb(STATIC_COLORS[STATIC_COLORS_LOW + i]);
    }
    announcing = false;
    owner = 0;
}

void PaletteDeleted(HPALETTE palette) {
    if (owner == palette) owner = 0;
}

namespace {
struct SystemPaletteStart {
    SystemPaletteStart() { ResetSystemPalette(); }
} systemPaletteStart;
}  // namespace

}  // namespace platform::gdi

using namespace platform;
using namespace platform::gdi;

HPALETTE CreatePalette(const LOGPALETTE* logPalette) {
    if (!logPalette) return 0;
    HPALETTE h = detail::TakeGdiFault() ? 0 : NewObject(ObjectKind::Palette);
    if (h == 0) return 0;
    FindObject(h, ObjectKind::Palette)
        ->paletteEntries.assign(logPalette->palPalEntry,
                                logPalette->palPalEntry + logPalette->palNumEntries);
    detail::CountGdiObjects(1);
    return h;
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background) {
    DcState* d = FindDc(dc);
    if (!d || !FindObject(palette, ObjectKind::Palette)) return 0;
    HPALETTE previous = d->palette;
    d->palette = palette;
    d->paletteBackground = background != FALSE;
    return previous;
}

UINT RealizePalette(HDC dc) {
    DcState* d = FindDc(dc);
    if (!d) return 0;
    GdiObject* palette = FindObject(d->palette, ObjectKind::Palette);
    if (!palette) return 0;
    const std::vector<PALETTEENTRY>& entries = palette->paletteEntries;
    SystemPalette& sys = systemPalette;

    int missing = CountMissing(entries, sys);
    if (missing == 0) return 0;
    // A foreground palette that does not fit into what is left takes the
    // whole free part over, as the active window's palette does; a
    // background one makes do with what is left. A window answering a
    // palette-changed notice is not the active one, so its realisation is a
    // background one whatever it asked for.
    const bool background = d->paletteBackground || announcing;
    if (!background && missing > FREE_ENTRIES - sys.freeUsed && owner != d->palette) {
        sys.freeUsed = 0;
        owner = d->palette;
    }

    int mapped = 0;
    ColorSet held(sys);
    for (const PALETTEENTRY& e : entries) {
        if (sys.freeUsed >= FREE_ENTRIES) break;
        uint32_t rgb = Rgb(e);
        if (held.Holds(rgb)) continue;
        sys.colors[FREE_FIRST + sys.freeUsed++] = rgb;
        held.Add(rgb);
        ++mapped;
    }
    if (mapped > 0 && !announcing) {
        HWND source = d->kind == DcKind::Window || d->kind == DcKind::Paint ? d->window : 0;
        announcing = true;
        detail::BroadcastPaletteChanged(source);
        announcing = false;
    }
    return static_cast<UINT>(mapped);
}

int UpdateColors(HDC dc) { return FindDc(dc) ? TRUE : FALSE; }
