#include "fuzz_harness.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dib/dib.h"
#include "platform/platform.h"
#include "shell/shell.h"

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
    FillLoadHost();
    RegisterViewerClass(1, ToolWindowProc, "VistrelFuzz");
    window = CreateViewerWindow(1, "VistrelFuzz");
    // Shown, as the viewer shows it: a hidden window is never painted.
    ShowWindow(window, SW_SHOWNORMAL);
    ReleaseCurrentImage();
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
    std::strcpy(currentFileName, name.c_str());
    // A device bitmap the budget refused would otherwise end device bitmaps
    // for every later load, the second load of the input among them.
    CurrentImage.bitmapFailed = 0;
    int16_t result = LoadChosenFile(window);
    if (paint) {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    } else {
        ValidateRect(window, nullptr);
    }
    if (outcome) {
        outcome->result = result;
        outcome->present = CurrentImage.imagePresent;
        outcome->info = {};
        GetDibInfo(CurrentImage.headerBlock, &outcome->info);
        outcome->dib.clear();
        if (const auto* p = static_cast<const uint8_t*>(CurrentImage.packedDib ? GlobalLock(CurrentImage.packedDib) : nullptr)) {
            outcome->dib.assign(p, p + GlobalSize(CurrentImage.packedDib));
            GlobalUnlock(CurrentImage.packedDib);
        }
        outcome->pixels.clear();
        const uint32_t* pixels = CurrentImage.deviceBitmap
                                     ? platform::BitmapPixels(CurrentImage.deviceBitmap, &outcome->width, &outcome->height)
                                     : nullptr;
        if (!pixels) outcome->width = outcome->height = 0;
        else outcome->pixels.assign(pixels, pixels + static_cast<size_t>(outcome->width) * static_cast<size_t>(outcome->height));
    }
    ReleaseCurrentImage();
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
    platform::SetDibConversion(platform::WidestDibKernels(), true);
    LoadAndRelease(input, true, &first, "the input");
    LoadAndRelease(goodName, false, nullptr, "the good picture");
    platform::SetDibConversion(again, true);
    LoadAndRelease(input, false, &second, "the input again");
    if (const char* what = Difference(first, second)) {
        std::fprintf(stderr,
                     "state leak or kernels that differ: the input loaded again after another picture, converted "
                     "by the %s, gives another %s\n",
                     again == platform::DibKernels::Plain ? "plain loops" : "SSSE3 kernels", what);
        std::abort();
    }
}
