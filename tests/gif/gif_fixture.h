// SPDX-License-Identifier: MIT
// A GIF load on the headless display and a look into what it built.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "dib/dib.h"
#include "gif/gif.h"
#include "gif/gif_builder.h"
#include "shell/shell.h"

namespace giftest {

class GifLoadTest : public testsupport::ShowTest {
protected:
    int16_t Load(const Bytes& file, HWND window = 0, const std::string& name = "pic.gif") {
        SetCurrentFileName(testsupport::WriteFile(name, file));
        return RunLoader(LoadGif, window);
    }
    bool NothingHeld() const {
        return !Show.CurrentImage.headerBlock && !Show.CurrentImage.packedDib && !Show.CurrentImage.palette &&
               !Show.CurrentImage.deviceBitmap && !Show.CurrentImage.imagePresent;
    }
    static BITMAPINFOHEADER Info() {
        return testsupport::CurrentDibInfo();
    }
    static Bytes Packed() {
        return testsupport::GlobalBlockBytes(Show.CurrentImage.packedDib);
    }
    static std::vector<RGBQUAD> ColorTable() {
        Bytes p = Packed();
        BITMAPINFOHEADER info = Info();
        std::vector<RGBQUAD> table(info.biClrUsed);
        if (p.size() >= 40 + 4 * table.size()) std::memcpy(table.data(), p.data() + 40, 4 * table.size());
        return table;
    }
    // The bytes of picture row y (0 = top), padding included.
    static Bytes Row(int y) {
        Bytes p = Packed();
        BITMAPINFOHEADER info = Info();
        size_t rowBytes = (static_cast<size_t>(info.biWidth) * info.biBitCount + 31) / 32 * 4;
        size_t start = 40 + 4 * info.biClrUsed + rowBytes * static_cast<size_t>(info.biHeight - 1 - y);
        return Bytes(p.begin() + static_cast<long>(start), p.begin() + static_cast<long>(start + rowBytes));
    }
    // The colour index of the pixel at (x, y) at whatever depth.
    static int Pixel(int x, int y) {
        Bytes row = Row(y);
        switch (Info().biBitCount) {
        case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
        case 4: return (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
        default: return row[x];
        }
    }
    // All pixels, top row first.
    static Bytes Pixels() {
        Bytes out;
        BITMAPINFOHEADER info = Info();
        for (int y = 0; y < info.biHeight; ++y)
            for (int x = 0; x < info.biWidth; ++x) out.push_back(static_cast<uint8_t>(Pixel(x, y)));
        return out;
    }
};

// A window of its own with a procedure that does nothing of note, for the
// tests where the fitting shows.
inline LRESULT PlainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

inline HWND MakePlainWindow() {
    WNDCLASS wc{};
    wc.lpfnWndProc = PlainWindowProc;
    wc.hInstance = 1;
    wc.lpszClassName = "GifTestWindow";
    RegisterClass(&wc);
    return CreateWindow("GifTestWindow", "untitled", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 1, nullptr);
}

inline std::string WindowTitle(HWND w) {
    char buffer[512] = "";
    GetWindowText(w, buffer, sizeof buffer);
    return buffer;
}

}  // namespace giftest
