// SPDX-License-Identifier: MIT
// bench-scale [benchmark flags]
//
// The fitted view's scale: a 4000 x 3000 device bitmap averaged down to what
// fits a 1024 x 768 screen (1024 x 768) and a 1920 x 1080 one (1440 x 1080),
// with StretchBlt in HALFTONE mode as the viewer draws it, on the threads the
// layer gives it and with the picture in bands, as the viewer draws it
// between two looks at its messages (the third argument: rows a band, 0 for
// all at once). Reports megapixels per second
// of the source.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace {

constexpr int SOURCE_W = 4000;
constexpr int SOURCE_H = 3000;

HBITMAP MakeSource(HDC dc) {
    std::vector<uint8_t> bits(static_cast<size_t>(SOURCE_W) * SOURCE_H * 3);
    uint32_t v = 12345;
    for (uint8_t& b : bits) {
        v = v * 1103515245u + 12345u;
        b = static_cast<uint8_t>(v >> 24);
    }
    BITMAPINFOHEADER h{40, SOURCE_W, -SOURCE_H, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    return CreateDIBitmap(dc, &h, CBM_INIT, bits.data(), reinterpret_cast<const BITMAPINFO*>(&h), DIB_RGB_COLORS);
}

void BM_Scale(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int band = static_cast<int>(state.range(2));  // 0: all at once
    HDC screen = GetDC(0);
    HDC from = CreateCompatibleDC(screen);
    HBITMAP source = MakeSource(screen);
    HGDIOBJ standIn = SelectObject(from, source);
    for (auto _ : state) {
        HBITMAP scaled = CreateCompatibleBitmap(screen, width, height);
        for (int top = 0; top < height; top += band ? band : height) {
            HDC to = CreateCompatibleDC(screen);
            HGDIOBJ previous = SelectObject(to, scaled);
            SetStretchBltMode(to, HALFTONE);
            if (band) IntersectClipRect(to, 0, top, width, top + band);
            StretchBlt(to, 0, 0, width, height, from, 0, 0, SOURCE_W, SOURCE_H, SRCCOPY);
            SelectObject(to, previous);
            DeleteDC(to);
        }
        state.PauseTiming();
        DeleteObject(scaled);
        state.ResumeTiming();
    }
    SelectObject(from, standIn);
    DeleteDC(from);
    DeleteObject(source);
    ReleaseDC(0, screen);
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(SOURCE_W) * SOURCE_H / 1e6 *
                                                    static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_Scale)
    ->Args({1024, 768, 0})
    ->Args({1024, 768, 64})
    ->Args({1024, 768, 256})
    ->Args({1440, 1080, 0})
    ->Args({1440, 1080, 360})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
