// SPDX-License-Identifier: MIT
// vistrel-dump [--bmp OUT.bmp] [--ppm OUT.ppm] FILE
//
// Loads FILE with the viewer's own loader choice and loaders on the headless
// display and prints one line:
//   result=R present=P width=W height=H bits=B compression=C colors=N
//   sizeimage=S palette=E bitmap=D title=T
// --bmp writes the packed DIB behind a 14-byte file header; --ppm writes the
// device bitmap as a binary PPM, top row first.
#include <cstdio>
#include <cstring>
#include <string>

#include "dib/dib.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

constexpr int WRITE_FAILED = 1;
constexpr int USAGE_ERROR = 2;
constexpr const char* USAGE = "usage: vistrel-dump [--bmp OUT.bmp] [--ppm OUT.ppm] FILE\n";

void PutLE(std::FILE* f, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((v >> (8 * i)) & 0xFF), f);
}

bool WritePackedDibAsBmp(const char* path) {
    HGLOBAL packed = CurrentImage.packedDib;
    if (!packed) return true;
    auto* p = static_cast<const uint8_t*>(GlobalLock(packed));
    if (!p) return false;
    DWORD size = GlobalSize(packed);
    std::FILE* f = std::fopen(path, "wb");
    bool ok = f != nullptr;
    if (f) {
        BITMAPINFOHEADER h{};
        std::memcpy(&h, p, size < sizeof h ? size : sizeof h);
        PutLE(f, 0x4D42, 2);
        PutLE(f, 14 + size, 4);
        PutLE(f, 0, 4);
        PutLE(f, 14 + h.biSize + DibColorTableSize(&h), 4);
        ok = std::fwrite(p, 1, size, f) == size;
        ok = std::fclose(f) == 0 && ok;
    }
    GlobalUnlock(packed);
    return ok;
}

bool WriteDeviceBitmapAsPpm(const char* path) {
    if (!CurrentImage.deviceBitmap) return true;
    int w = 0, h = 0;
    const uint32_t* px = platform::BitmapPixels(CurrentImage.deviceBitmap, &w, &h);
    if (!px) return false;
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    std::string row(static_cast<size_t>(w) * 3, '\0');
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = px + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<char>((src[x] >> 16) & 0xFF);
            row[3 * x + 1] = static_cast<char>((src[x] >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>(src[x] & 0xFF);
        }
        std::fwrite(row.data(), 1, row.size(), f);
    }
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* bmpOut = nullptr;
    const char* ppmOut = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Asked for, the usage is the answer, not an error.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vistrel-dump %s\n", VISTREL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--bmp") == 0 && i + 1 < argc) {
            bmpOut = argv[++i];
        } else if (std::strcmp(argv[i], "--ppm") == 0 && i + 1 < argc) {
            ppmOut = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            file = nullptr;
            break;
        } else if (!file) {
            file = argv[i];
        } else {
            file = nullptr;
            break;
        }
    }
    if (!file) {
        std::fputs(USAGE, stderr);
        return USAGE_ERROR;
    }
    if (std::strlen(file) >= sizeof currentFileName) {
        std::fprintf(stderr, "vistrel-dump: name too long\n");
        return USAGE_ERROR;
    }

    platform::UseDisplay(platform::DisplayKind::Headless);
    FillLoadHost();
    // The tool loads its one file itself, to see the loader's result.
    constexpr HINSTANCE INSTANCE = 1;
    RegisterViewerClass(INSTANCE, ToolWindowProc, "VistrelDump");
    HWND window = CreateViewerWindow(INSTANCE, "VistrelDump");

    std::strcpy(currentFileName, file);
    int16_t result = LoadChosenFile(window);
    // The device bitmap whole, as a blit of all of it would have it (the
    // rows of an uncompressed picture are converted when first drawn): the
    // tool's run is the whole load, whatever it is asked to write.
    if (CurrentImage.deviceBitmap) platform::BitmapPixels(CurrentImage.deviceBitmap, nullptr, nullptr);

    BITMAPINFOHEADER info{};
    bool held = GetDibInfo(CurrentImage.headerBlock, &info) != 0;
    WORD entries = 0;
    if (CurrentImage.palette) GetObject(CurrentImage.palette, sizeof entries, &entries);
    char title[4096] = "";
    GetWindowText(window, title, sizeof title);

    std::printf("result=%d present=%d ", result, CurrentImage.imagePresent);
    if (held)
        std::printf("width=%d height=%d bits=%u compression=%u colors=%u sizeimage=%u ", info.biWidth,
                    info.biHeight, info.biBitCount, info.biCompression, info.biClrUsed, info.biSizeImage);
    else
        std::printf("width=- height=- bits=- compression=- colors=- sizeimage=- ");
    std::printf("palette=%u bitmap=%d title=%s\n", entries, CurrentImage.deviceBitmap ? 1 : 0, title);

    bool ok = true;
    if (bmpOut) ok = WritePackedDibAsBmp(bmpOut) && ok;
    if (ppmOut) ok = WriteDeviceBitmapAsPpm(ppmOut) && ok;
    if (!ok) std::fprintf(stderr, "vistrel-dump: could not write an output file\n");
    std::fflush(stdout);
    // The picture is released with the process: a whole-process timing
    // should not pay for freeing it.
    std::_Exit(ok ? 0 : WRITE_FAILED);
}
