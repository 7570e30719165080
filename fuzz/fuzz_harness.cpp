#include "fuzz_harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dib/dib.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace {

HWND window = 0;

// A leak is a finding like a crash: abort so that libFuzzer keeps the input.
void CheckCounts(const platform::LiveCounts& before, const char* when) {
    platform::LiveCounts now = platform::GetLiveCounts();
    if (!(now == before)) {
        std::fprintf(stderr, "leak after %s: blocks %d/%d local %d/%d gdi %d/%d dcs %d/%d files %d/%d\n", when,
                     before.globalBlocks, now.globalBlocks, before.localBlocks, now.localBlocks,
                     before.gdiObjects, now.gdiObjects, before.dcs, now.dcs, before.files, now.files);
        std::abort();
    }
}

LRESULT HarnessProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return 0;
    return WNDPROC(w, message, wParam, lParam);
}

HWND HarnessWindow() {
    if (window) return window;
    platform::UseDisplay(platform::DisplayKind::Headless);
    platform::UseManualClock(true);
    // Keep a hostile header from asking for more than a fuzzing machine has.
    platform::MemoryLimits limits;
    limits.maxBlock = 256ull << 20;
    limits.maxTotal = 768ull << 20;
    platform::SetMemoryLimits(limits);
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = HarnessProc;
    wc.hInstance = 1;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = "VistrelFuzz";
    RegisterClass(&wc);
    window = CreateWindow("VistrelFuzz", "Vistrel", WS_OVERLAPPEDWINDOW, 0, 0, 512, 384, 0, 0, 1, nullptr);
    return window;
}

}  // namespace

void FuzzLoadBytes(const uint8_t* data, size_t size, const char* extension) {
    HWND w = HarnessWindow();
    static std::string path;
    if (path.empty()) {
        const char* dir = std::getenv("TMPDIR");
        path = std::string(dir ? dir : "/tmp") + "/vistrel-fuzz-" + std::to_string(::getpid());
    }
    std::string name = path + extension;
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    ReleaseCurrentImage();
    platform::LiveCounts before = platform::GetLiveCounts();
    std::strcpy(currentFileName, name.c_str());
    LoadChosenFile(w);
    // A paint exercises the blit of whatever was made.
    InvalidateRect(w, nullptr, TRUE);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    // One bad bitmap would otherwise end device bitmaps for every later input.
    CurrentImage.bitmapFailed = 0;
    ReleaseCurrentImage();
    CheckCounts(before, "release");
}
