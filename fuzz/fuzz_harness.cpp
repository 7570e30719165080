#include "fuzz_harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

HWND HarnessWindow() {
    if (window) return window;
    platform::UseDisplay(platform::DisplayKind::Headless);
    platform::UseManualClock(true);
    LimitFuzzMemory(32ull << 20);
    FillLoadHost();
    RegisterViewerClass(1, ToolWindowProc, "VistrelFuzz");
    window = CreateViewerWindow(1, "VistrelFuzz");
    return window;
}

}  // namespace

// The loader choice upper-cases the name, and a path that no longer names a
// file is matched without regard to case, folder by folder; in a busy
// temporary folder that costs more than the load. An upper-case folder of
// our own in it is found at once. (No change of working folder: libFuzzer
// reads its corpus by relative names.)
void LimitFuzzMemory(uint64_t maxBlock) {
    platform::MemoryLimits limits;
    limits.maxBlock = maxBlock;
    limits.maxTotal = 4 * maxBlock;
    platform::SetMemoryLimits(limits);
}

std::string FuzzFolder(const char* tag) {
    static std::vector<std::string> made;  // removed, with what is in them, when the run ends
    const char* dir = std::getenv("TMPDIR");
    std::string folder = std::string(dir ? dir : "/tmp") + "/VISTREL-" + tag + "-" + std::to_string(::getpid());
    ::mkdir(folder.c_str(), 0700);
    if (made.empty())
        std::atexit([] {
            std::error_code ec;
            for (const std::string& f : made) std::filesystem::remove_all(f, ec);
        });
    made.push_back(folder);
    return folder;
}

void FuzzLoadBytes(const uint8_t* data, size_t size, const char* extension) {
    HWND w = HarnessWindow();
    static const std::string folder = FuzzFolder("FUZZ");
    std::string name = folder + "/FUZZ";
    for (const char* c = extension; *c; ++c) name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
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
