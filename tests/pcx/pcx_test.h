// SPDX-License-Identifier: MIT
// A PCX load into a clean show, and the packed DIB it left, read back.
#pragma once

#include <cstring>
#include <string>

#include "dib/dib.h"
#include "pcx/pcx.h"
#include "pcx/pcx_builder.h"
#include "shell/shell.h"
#include "support/test_support.h"

namespace testsupport {

class PcxTest : public ShowTest {
protected:
    int16_t Load(const Bytes& file, const std::string& name = "PIC.PCX") {
        SetCurrentFileName(WriteFile(name, file));
        return RunLoader(LoadPcx, 0);
    }
    int16_t LoadPath(const std::string& path) {
        SetCurrentFileName(path);
        return RunLoader(LoadPcx, 0);
    }
    bool Empty() const {
        return !Show.CurrentImage.headerBlock && !Show.CurrentImage.packedDib && !Show.CurrentImage.palette &&
               !Show.CurrentImage.deviceBitmap && !Show.CurrentImage.imagePresent;
    }
    BITMAPINFOHEADER Info() const {
        return testsupport::CurrentDibInfo();
    }
    // The packed DIB's bytes, header included.
    Bytes Packed() const {
        return testsupport::GlobalBlockBytes(Show.CurrentImage.packedDib);
    }
    // Colour-table entry k of the packed DIB, as 0xRRGGBB.
    uint32_t Color(int k) const {
        Bytes p = Packed();
        size_t at = 40 + 4 * static_cast<size_t>(k);
        if (at + 4 > p.size()) return 0xFFFFFFFF;
        return (uint32_t{p[at + 2]} << 16) | (uint32_t{p[at + 1]} << 8) | p[at];
    }
    // Row y of the picture counted from the top, R bytes, from a copy of the
    // packed DIB (Packed()) and its header (Info()).
    static Bytes RowIn(const Bytes& p, const BITMAPINFOHEADER& info, int y) {
        size_t start = 40 + 4 * static_cast<size_t>(info.biClrUsed);
        size_t rowBytes = info.biSizeImage / static_cast<size_t>(info.biHeight);
        size_t at = start + rowBytes * static_cast<size_t>(info.biHeight - 1 - y);
        return Bytes(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + rowBytes));
    }
    Bytes Row(int y) const { return RowIn(Packed(), Info(), y); }
    // Pixel (x, y) from the top, whatever the DIB's depth: an index for 1, 4
    // and 8 bits, 0xRRGGBB for 24.
    static uint32_t PixelIn(const Bytes& row, const BITMAPINFOHEADER& info, int x) {
        switch (info.biBitCount) {
        case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4: return x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
        case 8: return row[x];
        default: return (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x];
        }
    }
    uint32_t Pixel(int x, int y) const { return PixelIn(Row(y), Info(), x); }
    // The colour shown at (x, y): through the colour table below 24 bits.
    uint32_t Shown(int x, int y) const {
        uint32_t v = Pixel(x, y);
        return Info().biBitCount == 24 ? v : Color(static_cast<int>(v));
    }
};

}  // namespace testsupport
