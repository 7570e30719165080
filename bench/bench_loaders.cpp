// SPDX-License-Identifier: MIT
// bench-loaders [--pictures DIR] [benchmark flags]
//
// One benchmark per picture in DIR (default: the pictures folder of this
// build, written by make_pictures): the load through the viewer's loader
// choice on the headless display, device bitmap and window fitting
// included, as a timer tick would start it. Releasing the picture is not
// timed. Reports megapixels per second of the picture's own size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dib/dib.h"
#include "platform/testing.h"
#include "shell/shell.h"
#include "shell/show_state.h"

#ifndef VISTREL_BENCH_PICTURES
#define VISTREL_BENCH_PICTURES "bench/pictures"
#endif

namespace {

HWND benchWindow = 0;

void OpenBenchWindow() {
    platform::UseDisplay(platform::DisplayKind::Headless);
    // Creation loads nothing: each benchmark loads its own file.
    RegisterViewerClass(1, ToolWindowProc, "VistrelBench");
    benchWindow = CreateViewerWindow(1, "VistrelBench");
}

void BM_Load(benchmark::State& state, const std::string& path) {
    if (path.size() >= sizeof Show.currentFileName) {
        state.SkipWithError("name too long");
        return;
    }
    double megapixels = 0;
    for (auto _ : state) {
        std::strcpy(Show.currentFileName, path.c_str());
        int16_t result = LoadChosenFile(benchWindow);
        benchmark::DoNotOptimize(result);
        // The device bitmap whole, as a blit of all of it would have it:
        // rows of an uncompressed picture are converted when first drawn.
        benchmark::DoNotOptimize(platform::BitmapPixels(Show.CurrentImage.deviceBitmap, nullptr, nullptr));
        state.PauseTiming();
        BITMAPINFOHEADER info{};
        if (!Show.CurrentImage.imagePresent || !Show.CurrentImage.deviceBitmap ||
            !GetDibInfo(Show.CurrentImage.headerBlock, &info)) {
            ReleaseCurrentImage(Show.CurrentImage);
            state.ResumeTiming();
            state.SkipWithError("not loaded");
            break;
        }
        megapixels = static_cast<double>(info.biWidth) * std::abs(info.biHeight) / 1e6;
        ReleaseCurrentImage(Show.CurrentImage);
        state.ResumeTiming();
    }
    state.counters["MP/s"] =
        benchmark::Counter(megapixels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir = VISTREL_BENCH_PICTURES;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc)
            dir = argv[++i];
        else
            rest.push_back(argv[i]);
    }
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.')
            files.push_back(entry.path().string());
    if (files.empty()) {
        std::fprintf(stderr, "bench-loaders: no pictures in %s (run make_pictures first)\n", dir.c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    for (const auto& path : files) {
        std::string name = std::filesystem::path(path).filename().string();
        benchmark::RegisterBenchmark(name.c_str(), BM_Load, path)->Unit(benchmark::kMillisecond);
    }

    OpenBenchWindow();
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
