// SPDX-License-Identifier: MIT
#include "fuzz_harness.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dib/dib.h"
#include "platform/testing.h"
#include "shell/shell.h"
#include "shell/show_state.h"

namespace {

HWND window = 0;
platform::LiveCounts empty;

// What one load leaves on show, enough to tell two loads apart.
struct LoadOutcome {
    int16_t result = 0;
    int16_t present = 0;
    BITMAPINFOHEADER info{};
    std::vector<uint8_t> dib;  // the packed DIB as held
    int width = 0;             // of the device bitmap; 0 when none was made
    int height = 0;
    std::vector<uint32_t> pixels;
};

HWND HarnessWindow() {
    if (window) return window;
    platform::UseDisplay(platform::DisplayKind::Headless);
    platform::UseManualClock(true);
    // Windows are sized to the picture up to the screen, and each new size
    // makes the window's pixels anew: a small screen keeps that cheap, and
    // makes scroll bars common.
    platform::SetHeadlessScreenSize(160, 120);
    SetFuzzPixelBudget(FUZZ_PIXEL_BUDGET);
    // Threads from pictures of a few thousand pixels, so that the first
    // load's banded conversion is compared with the one-thread second.
    platform::SetDibThreadSizes(FUZZ_THREADED_PIXELS, FUZZ_PIXELS_PER_THREAD);
    RegisterViewerClass(1, ToolWindowProc, "VistrelFuzz");
    window = CreateViewerWindow(1, "VistrelFuzz");
    // Shown, as the viewer shows it: a hidden window is never painted.
    ShowWindow(window, SW_SHOWNORMAL);
    ReleaseCurrentImage(Show.CurrentImage);
    empty = platform::GetLiveCounts();
    return window;
}

// A leak is a finding like a crash: abort so that libFuzzer keeps the input.
void CheckCounts(const char* when) {
    platform::LiveCounts now = platform::GetLiveCounts();
    if (now == empty) return;
    std::fprintf(stderr, "leak after %s: blocks %d/%d local %d/%d gdi %d/%d dcs %d/%d files %d/%d\n", when,
                 empty.globalBlocks, now.globalBlocks, empty.localBlocks, now.localBlocks, empty.gdiObjects,
                 now.gdiObjects, empty.dcs, now.dcs, empty.files, now.files);
    std::abort();
}

// Loads name, paints when asked, records what is on show and releases it.
void LoadAndRelease(const std::string& name, bool paint, LoadOutcome* outcome, const char* which) {
    std::strcpy(Show.currentFileName, name.c_str());
    // A device bitmap the budget refused would otherwise end device bitmaps
    // for every later load, the second load of the input among them.
    Show.CurrentImage.bitmapFailed = 0;
    int16_t result = LoadChosenFile(window);
    if (paint) {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    } else {
        ValidateRect(window, nullptr);
    }
    if (outcome) {
        outcome->result = result;
        outcome->present = Show.CurrentImage.imagePresent;
        outcome->info = {};
        GetDibInfo(Show.CurrentImage.headerBlock, &outcome->info);
        outcome->dib.clear();
        if (const auto* p = static_cast<const uint8_t*>(Show.CurrentImage.packedDib ? GlobalLock(Show.CurrentImage.packedDib) : nullptr)) {
            outcome->dib.assign(p, p + GlobalSize(Show.CurrentImage.packedDib));
            GlobalUnlock(Show.CurrentImage.packedDib);
        }
        outcome->pixels.clear();
        const uint32_t* pixels = Show.CurrentImage.deviceBitmap
                                     ? platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &outcome->width, &outcome->height)
                                     : nullptr;
        if (!pixels) outcome->width = outcome->height = 0;
        else outcome->pixels.assign(pixels, pixels + static_cast<size_t>(outcome->width) * static_cast<size_t>(outcome->height));
    }
    ReleaseCurrentImage(Show.CurrentImage);
    CheckCounts(which);
}

// The first place where two loads of the same bytes part, or nullptr.
const char* Difference(const LoadOutcome& a, const LoadOutcome& b) {
    if (a.result != b.result) return "result";
    if (a.present != b.present) return "picture present";
    if (std::memcmp(&a.info, &b.info, sizeof a.info) != 0) return "header";
    if (a.dib != b.dib) return "packed DIB";
    if (a.width != b.width || a.height != b.height) return "device bitmap size";
    if (a.pixels != b.pixels) return "device bitmap pixels";
    return nullptr;
}

// FNV-1a of the size and the first and last 64 bytes (a mutation anywhere
// else seldom needs another pick), mixed so that every bit of the result
// depends on every byte: the low bits of FNV-1a alone follow only the low
// bits of the bytes, and the shares came out two to seven times too large.
// Picks, the same for the same bytes, whether a load runs on threads and
// the fault a load meets.
uint32_t InputHash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    const auto add = [&h](uint8_t byte) { h = (h ^ byte) * 16777619u; };
    for (size_t s = size; s; s >>= 8) add(static_cast<uint8_t>(s));
    constexpr size_t ENDS = 64;
    for (size_t i = 0; i < std::min(size, ENDS); ++i) add(data[i]);
    for (size_t i = size > ENDS ? std::max(size - ENDS, ENDS) : size; i < size; ++i) add(data[i]);
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

}  // namespace

void SetFuzzPixelBudget(uint64_t pixels) {
    platform::MemoryLimits limits;
    limits.maxBlock = 4 * pixels;
    limits.maxTotal = 16 * pixels;
    platform::SetMemoryLimits(limits);
}

void FuzzLoadSequence(const uint8_t* data, size_t size, const char* extension, const fuzzpictures::Bytes& good) {
    HarnessWindow();
    // Upper case, as the loader choice leaves the name it opens.
    static std::string input, goodName;
    if (input.empty()) {
        for (const char* c = extension; *c; ++c) input += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        goodName = "GOOD" + input;
        input = "FUZZ" + input;
        if (!platform::PutMemoryFile(goodName, good.data(), good.size())) std::abort();
    }
    if (!platform::PutMemoryFile(input, data, size)) std::abort();

    // The first load converts with the widest kernels, as the viewer does;
    // the second with the plain loops or the SSSE3 kernels, by the input's
    // size, so that each input also compares the ways of converting. Every
    // way gives the same pixels.
    const platform::DibKernels again = size % 2 ? platform::DibKernels::Ssse3 : platform::DibKernels::Plain;
    static LoadOutcome first, second;
    // Independent picks from separate bits of the hash.
    const uint32_t hash = InputHash(data, size);
    const bool faulted = hash % FUZZ_FAULT_SHARE == 0;
    const bool threaded = hash / FUZZ_FAULT_SHARE % FUZZ_THREADS_SHARE == 0;
    const uint32_t pick = hash / FUZZ_FAULT_SHARE / FUZZ_THREADS_SHARE;
    platform::SetDibConversion(platform::WidestDibKernels(), threaded);
    const uint64_t allocationsBefore = platform::AllocationCount();
    const uint64_t creationsBefore = platform::GdiCreationCount();
    LoadAndRelease(input, true, &first, "the input");
    const uint64_t allocations = platform::AllocationCount() - allocationsBefore;
    const uint64_t creations = platform::GdiCreationCount() - creationsBefore;
    const int threads = platform::LastDibConversionThreads();
    LoadAndRelease(goodName, false, nullptr, "the good picture");

    // One input in FUZZ_FAULT_SHARE loads once more, meeting a refused
    // block or GDI handle at a point its bytes pick among those the first
    // load met: whatever it gives, it must leave nothing behind, and nothing
    // that changes the load after it. A load that made neither meets none.
    if (faulted && (allocations || creations)) {
        if (creations && (pick % 4 == 0 || allocations == 0)) {
            platform::FailNthGdiCreation(1 + static_cast<int>(pick / 4 % creations));  // a palette or the bitmap
        } else {
            platform::FailNthAllocation(1 + static_cast<int>(pick / 4 % allocations));
        }
        LoadAndRelease(input, false, nullptr, "the input with a refused block or handle");
        platform::FailNthAllocation(0);
        platform::FailNthGdiCreation(0);
    }

    platform::SetDibConversion(again, false);
    LoadAndRelease(input, false, &second, "the input again");
    if (const char* what = Difference(first, second)) {
        std::fprintf(stderr,
                     "state leak or conversions that differ: the input loaded again after another picture, "
                     "converted on one thread (the first on %d) by the %s, gives another %s\n",
                     threads, again == platform::DibKernels::Plain ? "plain loops" : "SSSE3 kernels", what);
        std::abort();
    }
}
