// SPDX-License-Identifier: MIT
// The packed DIB, the picture on show and the operations every loader uses.
#pragma once

#include <cstdint>

#include "platform/win16.h"

// The picture on show (the shell keeps it as Show.CurrentImage) or one a
// load is making. It owns all four objects from the moment each is made
// until the next ReleaseCurrentImage.
struct CurrentImageRecord {
    HPALETTE palette = 0;      // logical palette; 0 = none
    HGLOBAL packedDib = 0;     // header, colour table, pixel rows; 0 = none
    HBITMAP deviceBitmap = 0;  // made once per picture from packedDib; 0 = none
    HGLOBAL headerBlock = 0;   // header and colour table only; 0 = none
    int16_t imagePresent = 0;  // 1 while a picture is loaded
    // Set when the system could not make this picture's device bitmap: the
    // picture is not tried again while it is on show, so a show short of
    // memory does not thrash; the next picture's load tries afresh.
    int16_t bitmapFailed = 0;
};

// Colour-table entries of a BITMAPINFOHEADER or BITMAPCOREHEADER (told apart
// by the first field: 12 for core).
uint16_t DibColorCount(const void* header);
// The bytes between the header and the pixels: for a BI_BITFIELDS picture
// the three DWORD masks (DibMaskBytes), then the colour table.
uint32_t DibColorTableSize(const void* header);
uint32_t DibMaskBytes(const void* header);

// Row size in bytes of an uncompressed picture, rows padded to 4 bytes, and
// the whole pixel area; false when the size does not fit in 32 bits or the
// arguments are negative.
bool DibImageSize(int32_t width, int32_t height, int bitCount, uint32_t* rowBytes,
                  uint32_t* imageBytes);

int16_t GetDibInfo(HGLOBAL block, BITMAPINFOHEADER* info);
// The entries of the palette MakeDibPalette makes for a 40-byte header: its
// colour table's, or for 24 bits without one the default palette's; 0 when
// the picture has no palette to realise.
int DibPaletteEntries(const BITMAPINFOHEADER& info);
HPALETTE MakeDibPalette(HGLOBAL block);
HBITMAP MakeDeviceBitmap(HGLOBAL packed, HPALETTE palette);
// The loaders' last step: the picture's device bitmap from its packed DIB,
// unless bitmapFailed. A picture the layer cannot convert at all (bit count,
// compression, masks, size) gets none and leaves the flag alone; the flag is
// set only when the system fails on a picture it could convert, and
// ReleaseCurrentImage clears it with the picture it was set for.
void MakeCurrentDeviceBitmap(CurrentImageRecord& image);
BOOL BlitBitmap(HDC dc, HBITMAP bitmap);

// A picture's palette selected into a DC and realised for as long as this
// lives, the DC's previous palette put back after; a null palette (16 and 32
// bits) selects nothing. The one way the program realises a palette.
class SelectedPalette {
public:
    SelectedPalette(HDC dc, HPALETTE palette) : dc(dc), palette(palette) {
        if (!palette) return;
        previous = SelectPalette(dc, palette, FALSE);
        changed = RealizePalette(dc);
    }
    ~SelectedPalette() {
        if (palette) SelectPalette(dc, previous, FALSE);
    }
    SelectedPalette(const SelectedPalette&) = delete;
    SelectedPalette& operator=(const SelectedPalette&) = delete;
    // Entries RealizePalette mapped anew: 0 when the system palette already held them.
    UINT Changed() const { return changed; }

private:
    HDC dc;
    HPALETTE palette;
    HPALETTE previous = 0;
    UINT changed = 0;
};
// Frees what the picture holds and empties it; safe to call again.
void ReleaseCurrentImage(CurrentImageRecord& image);

// Entry k of the default palette of 24-bit pictures.
PALETTEENTRY DefaultPaletteEntry(int k);

