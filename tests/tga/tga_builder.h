// SPDX-License-Identifier: MIT
// A tiny builder of TGA files for the tests, field by field:
//   TgaBytes().type(2).size(2, 1).depth(24).data({b, g, r, b, g, r}).padded()
// and a fixture that loads one and reads the packed DIB back.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "dib/dib.h"
#include "shell/shell.h"
#include "support/test_support.h"
#include "tga/tga.h"

namespace tgatest {

using testsupport::Bytes;

class TgaBytes {
public:
    TgaBytes& type(uint8_t t) { header[2] = t; return *this; }
    TgaBytes& size(uint16_t w, uint16_t h) { Set16(12, w); Set16(14, h); return *this; }
    TgaBytes& depth(uint8_t bits) { header[16] = bits; return *this; }
    TgaBytes& descriptor(uint8_t d) { header[17] = d; return *this; }
    TgaBytes& id(const Bytes& text) { header[0] = static_cast<uint8_t>(text.size()); idBytes = text; return *this; }
    // A colour map (type 1) of length entries of entryBits bits, stored as given.
    TgaBytes& map(uint16_t first, uint16_t length, uint8_t entryBits, const Bytes& entries) {
        header[1] = 1;
        Set16(3, first);
        Set16(5, length);
        header[7] = entryBits;
        mapBytes = entries;
        return *this;
    }
    TgaBytes& mapType(uint8_t t) { header[1] = t; return *this; }
    TgaBytes& data(const Bytes& pixels) { body.insert(body.end(), pixels.begin(), pixels.end()); return *this; }
    // A TGA 2.0 footer: no extension or developer area.
    TgaBytes& footer() {
        static const char signature[] = "TRUEVISION-XFILE.";
        tail.assign(8, 0);
        tail.insert(tail.end(), signature, signature + sizeof signature);
        return *this;
    }

    Bytes bytes() const {
        Bytes b(header, header + sizeof header);
        b.insert(b.end(), idBytes.begin(), idBytes.end());
        b.insert(b.end(), mapBytes.begin(), mapBytes.end());
        b.insert(b.end(), body.begin(), body.end());
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    }
    // With 26 bytes of zeros behind: a small picture passes the size test
    // that way, and nothing behind the pixels is read.
    Bytes padded() const {
        Bytes b = bytes();
        b.insert(b.end(), 26, 0);
        return b;
    }

    uint8_t header[18] = {};

private:
    void Set16(int at, uint16_t v) {
        header[at] = static_cast<uint8_t>(v);
        header[at + 1] = static_cast<uint8_t>(v >> 8);
    }
    Bytes idBytes, mapBytes, body, tail;
};

// 0xRRGGBB, as the tests write colours.
constexpr uint32_t Rgb(uint8_t r, uint8_t g, uint8_t b) { return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b; }

class TgaTest : public testsupport::ShowTest {
protected:
    void TearDown() override {
        if (window && IsWindow(window)) DestroyWindow(window);
        ShowTest::TearDown();
    }
    // A plain window, for what the loader does to the window it is given.
    HWND MakeWindow(WNDPROCPTR proc = DefWindowProc) {
        WNDCLASS wc{};
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = proc;
        wc.hInstance = 1;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = "TgaTest";
        RegisterClass(&wc);
        window = CreateWindow("TgaTest", "before", WS_OVERLAPPEDWINDOW, 0, 0, 320, 240, 0, 0, 1, nullptr);
        return window;
    }
    std::string Title() const {
        char text[256] = "";
        GetWindowText(window, text, sizeof text);
        return text;
    }
    // Writes the file and runs the loader on it, as the loader choice would.
    int16_t Load(const Bytes& file, HWND window = 0) {
        SetCurrentFileName(testsupport::WriteFile("picture.tga", file));
        AnsiUpper(Show.currentFileName);
        return RunLoader(LoadTga, window);
    }
    BITMAPINFOHEADER Info() const {
        BITMAPINFOHEADER info{};
        if (Show.CurrentImage.packedDib) {
            std::memcpy(&info, GlobalLock(Show.CurrentImage.packedDib), sizeof info);
            GlobalUnlock(Show.CurrentImage.packedDib);
        }
        return info;
    }
    // The pixel at column x of DIB row r (0 = the bottom row).
    uint32_t Pixel(int x, int r) const {
        BITMAPINFOHEADER info = Info();
        const auto* p = static_cast<const uint8_t*>(GlobalLock(Show.CurrentImage.packedDib));
        const uint8_t* px = p + 40 + 3 * (static_cast<size_t>(info.biWidth) * r + x);
        uint32_t v = Rgb(px[2], px[1], px[0]);
        GlobalUnlock(Show.CurrentImage.packedDib);
        return v;
    }
    // The bits as they stand, for comparing two loads.
    Bytes Bits() const {
        if (!Show.CurrentImage.packedDib) return {};
        const auto* p = static_cast<const uint8_t*>(GlobalLock(Show.CurrentImage.packedDib));
        Bytes b(p, p + GlobalSize(Show.CurrentImage.packedDib));
        GlobalUnlock(Show.CurrentImage.packedDib);
        return b;
    }
    bool Empty() const {
        return Show.CurrentImage.palette == 0 && Show.CurrentImage.packedDib == 0 && Show.CurrentImage.headerBlock == 0 &&
               Show.CurrentImage.deviceBitmap == 0 && Show.CurrentImage.imagePresent == 0;
    }

    HWND window = 0;
};

}  // namespace tgatest
