// SPDX-License-Identifier: MIT
// bench-photo-decode FILE
//
// The decode alone of one picture through the viewer's loader choice, as
// Pillow's Image.load() is timed: no window to fit and no device bitmap
// (the layer's largest block is held under the bitmap's size, so that the
// conversion is refused before it starts). Prints the median milliseconds
// of the loads of at least 0.3 s, after one that is not counted; "-" when
// the picture does not load that way.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dib/dib.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "shell/shell.h"
#include "shell/show_state.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::strlen(argv[1]) >= sizeof Show.currentFileName) {
        std::fputs("usage: bench-photo-decode FILE\n", stderr);
        return 2;
    }
    platform::UseDisplay(platform::DisplayKind::Headless);
    auto load = [&] {
        std::strcpy(Show.currentFileName, argv[1]);
        return LoadChosenFile(0);
    };
    if (!load()) {
        std::puts("-");
        return 1;
    }
    BITMAPINFOHEADER info{};
    GetDibInfo(Show.CurrentImage.headerBlock, &info);
    ReleaseCurrentImage(Show.CurrentImage);
    platform::MemoryLimits limits = platform::GetMemoryLimits();
    limits.maxBlock = 4 * static_cast<uint64_t>(info.biWidth) * std::abs(info.biHeight) - 1;
    platform::SetMemoryLimits(limits);

    std::vector<double> times;
    const auto start = std::chrono::steady_clock::now();
    while (times.size() < 3 || std::chrono::steady_clock::now() - start < std::chrono::milliseconds(300)) {
        const auto t0 = std::chrono::steady_clock::now();
        const int16_t result = load();
        const auto t1 = std::chrono::steady_clock::now();
        const bool bitmap = Show.CurrentImage.deviceBitmap != 0;
        ReleaseCurrentImage(Show.CurrentImage);
        if (!result || bitmap) {
            std::puts("-");
            return 1;
        }
        times.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f\n", times[times.size() / 2]);
    return 0;
}
