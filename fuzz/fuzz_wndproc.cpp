// SPDX-License-Identifier: MIT
// The window procedure fed a random message sequence while TGA pictures load.
// The TGA decoder dispatches one pending message per row, so whatever the
// input posts ahead of a step arrives in the middle of the next load:
// stepping, pausing, scrolling, the views and the pace, quitting and Escape
// between rows.
//
// Input: byte 0 is the length n of the message script, bytes 1..n the
// script, the rest a TGA file of its own that takes turns in the show with
// two good pictures and a missing name. Each script byte is one message
// (low nibble: kind, high nibble: its argument); kind BATCH_END posts what
// was gathered, moves the manual clock on by one slide interval and lets
// the queue run dry.
//
// Checks: no crash; no message handled during a load releases, replaces or
// reloads the picture being built, or destroys the window under it; once
// the window is gone the live counts are back where they started.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dib/dib.h"
#include "fuzz_harness.h"
#include "platform/testing.h"
#include "shell/shell.h"
#include "shell/show_state.h"
#include "shell/testing.h"

namespace {

constexpr const char* CLASS_NAME = "VistrelFuzzShow";
constexpr int MAX_DRAIN = 4096;  // messages handled per batch before giving up on the queue
constexpr int MAX_SCRIPT = 255;
// Reloads on command are capped, and so is the size of a picture: what is
// tried here is the order of messages, and a script of a hundred reloads of
// a large picture would only be slow.
constexpr int MAX_LOAD_COMMANDS = 16;
// 30 Ki pixels keeps a picture's device bitmap (4 bytes a pixel) and packed
// DIB under the sanitizer allocator's largest size class (128 KiB): a larger
// block is mapped afresh and unmapped at each free, and the page faults of
// writing it were a fifth of a run. The rows, which decide how many messages
// come between them, are not bounded by it.
constexpr uint64_t MAX_PICTURE_PIXELS = 30ull << 10;
constexpr int SCREEN_WIDTH = 200;
constexpr int SCREEN_HEIGHT = 150;

enum MessageKind : uint8_t {
    KIND_TIMER,
    KIND_LCLICK,
    KIND_LDOUBLE,
    KIND_RCLICK,
    KIND_RDOUBLE,
    KIND_ESCAPE_KEY,
    KIND_ESCAPE_CHAR,
    KIND_CLOSE,
    KIND_VSCROLL,
    KIND_HSCROLL,
    KIND_SCROLL_KEY,
    KIND_LOAD_COMMAND,
    KIND_OTHER_COMMAND,
    KIND_PAINT,
    KIND_ACTIVATE,
    KIND_BATCH_END,
};

[[noreturn]] void Finding(const char* what, UINT message) {
    std::fprintf(stderr, "finding: %s (message 0x%04x)\n", what, message);
    std::abort();
}

// What a message handled inside a load must leave as it found.
struct LoadSnapshot {
    HGLOBAL packedDib;
    HGLOBAL headerBlock;
    HPALETTE palette;
    int16_t slide;
    std::string name;
};

int loadDepth = 0;  // 1 while a CMD_LOAD_CURRENT is being handled

LRESULT WatchingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (loadDepth == 0) {
        if (message != WM_COMMAND) return ViewerWindowProc(window, message, wParam, lParam);
        ++loadDepth;
        LRESULT r = ViewerWindowProc(window, message, wParam, lParam);
        --loadDepth;
        return r;
    }
    if (message == WM_DESTROY) Finding("window destroyed during a load", message);
    LoadSnapshot before{Show.CurrentImage.packedDib, Show.CurrentImage.headerBlock, Show.CurrentImage.palette, Show.slideIndex,
                        Show.currentFileName};
    LRESULT r = ViewerWindowProc(window, message, wParam, lParam);
    if (Show.CurrentImage.packedDib != before.packedDib || Show.CurrentImage.headerBlock != before.headerBlock ||
        Show.CurrentImage.palette != before.palette)
        Finding("picture released or replaced under its loader", message);
    if (Show.slideIndex != before.slide || before.name != Show.currentFileName)
        Finding("another slide selected during a load", message);
    return r;
}

int loadCommands = 0;  // posted for this input

void PostScripted(HWND window, uint8_t byte) {
    unsigned arg = byte >> 4;
    switch (byte & 0x0F) {
    case KIND_TIMER: PostMessage(window, WM_TIMER, SLIDE_TIMER_ID, 0); break;
    case KIND_LCLICK: PostMessage(window, WM_LBUTTONDOWN, 1, 0); break;
    case KIND_LDOUBLE: PostMessage(window, WM_LBUTTONDBLCLK, 1, 0); break;
    case KIND_RCLICK: PostMessage(window, WM_RBUTTONDOWN, 2, 0); break;
    case KIND_RDOUBLE: PostMessage(window, WM_RBUTTONDBLCLK, 2, 0); break;
    case KIND_ESCAPE_KEY: PostMessage(window, WM_KEYDOWN, VK_ESCAPE, 1); break;
    case KIND_ESCAPE_CHAR: PostMessage(window, WM_CHAR, 27, 1); break;
    case KIND_CLOSE: PostMessage(window, WM_CLOSE, 0, 0); break;
    case KIND_VSCROLL: PostMessage(window, WM_VSCROLL, arg % 9, static_cast<LPARAM>(arg * 37)); break;
    case KIND_HSCROLL: PostMessage(window, WM_HSCROLL, arg % 9, static_cast<LPARAM>(arg * 37)); break;
    case KIND_SCROLL_KEY: {
        // The scroll keys, then the views' and the pace's: a fitted picture
        // is scaled between looks at the messages, full screen changes the
        // room it is scaled for.
        static const WPARAM OTHER_KEYS[] = {'Z', 'F', VK_F11, VK_OEM_PLUS, VK_OEM_MINUS, 'Z', 'F', VK_OEM_MINUS};
        WPARAM key = arg < 8 ? VK_PRIOR + arg : OTHER_KEYS[arg - 8];
        PostMessage(window, WM_KEYDOWN, key, 1);
        PostMessage(window, WM_KEYUP, key, 1);
        break;
    }
    case KIND_LOAD_COMMAND:
        if (++loadCommands <= MAX_LOAD_COMMANDS) PostMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);
        break;
    case KIND_OTHER_COMMAND: PostMessage(window, WM_COMMAND, 1000 + arg, 0); break;
    case KIND_PAINT: InvalidateRect(window, nullptr, arg & 1); break;
    case KIND_ACTIVATE: PostMessage(window, WM_ACTIVATE, arg & 1, 0); break;
    default: break;
    }
}

// Handles what is pending; false once the quit message came.
bool Drain() {
    MSG msg;
    for (int i = 0; i < MAX_DRAIN; ++i) {
        if (!PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) return true;
        if (msg.message == WM_QUIT) return false;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return true;
}



}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Upper case, as the loader choice leaves the names it opens; MISSING.TGA
    // is never put.
    static const std::string good = "GOOD.TGA", packed = "PACKED.TGA", fuzzed = "FUZZED.TGA",
                             missing = "MISSING.TGA";
    static bool put = false;
    if (!put) {
        fuzzpictures::Bytes a = fuzzpictures::GoodTrueColourTga(4, 40, false),
                            b = fuzzpictures::GoodTrueColourTga(12, 24, true);
        if (!platform::PutMemoryFile(good, a.data(), a.size()) || !platform::PutMemoryFile(packed, b.data(), b.size()))
            std::abort();
        put = true;
    }

    size_t scriptLength = size ? data[0] : 0;
    if (scriptLength > size - (size ? 1 : 0)) scriptLength = size ? size - 1 : 0;
    if (scriptLength > MAX_SCRIPT) scriptLength = MAX_SCRIPT;
    const uint8_t* script = size ? data + 1 : data;
    const uint8_t* tga = script + scriptLength;
    if (!platform::PutMemoryFile(fuzzed, tga, size - static_cast<size_t>(tga - data))) std::abort();

    platform::ResetUser();
    platform::UseDisplay(platform::DisplayKind::Headless);
    // Windows are sized to the picture up to the screen, each size making the
    // window's pixels and scroll bars anew: a small screen keeps that cheap
    // and puts most pictures under scroll bars.
    platform::SetHeadlessScreenSize(SCREEN_WIDTH, SCREEN_HEIGHT);
    platform::UseManualClock(true);
    SetFuzzPixelBudget(MAX_PICTURE_PIXELS);
    ResetShowState();
    loadCommands = 0;
    platform::LiveCounts start = platform::GetLiveCounts();

    RegisterViewerClass(1, WatchingProc, CLASS_NAME);

    std::vector<std::string> names = {"vistrel", good, fuzzed, packed, missing, fuzzed, good};
    std::vector<char*> argv;
    for (std::string& n : names) argv.push_back(n.data());
    argv.push_back(nullptr);
    Show.programArgCount = static_cast<int>(names.size());
    Show.programArgs = argv.data();
    Show.listMode = 1;
    Show.slideCount = static_cast<int16_t>(names.size() - 1);
    Show.slideIndex = 0;
    Show.abortRequested = 0;

    HWND window = CreateWindow(CLASS_NAME, "Vistrel", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, 0, 0, 1, nullptr);
    bool running = window != 0;
    for (size_t i = 0; running && i < scriptLength; ++i) {
        if ((script[i] & 0x0F) != KIND_BATCH_END) {
            PostScripted(window, script[i]);
            continue;
        }
        running = Drain();
        platform::AdvanceClock(SLIDE_INTERVAL_MS);
    }
    if (running) running = Drain();
    if (running && IsWindow(window)) DestroyWindow(window);
    if (running) Drain();
    if (IsWindow(window)) Finding("window still there after the show", WM_DESTROY);

    ResetShowState();
    platform::LiveCounts now = platform::GetLiveCounts();
    if (!(now == start)) {
        std::fprintf(stderr, "leak: blocks %d/%d local %d/%d gdi %d/%d dcs %d/%d files %d/%d\n", start.globalBlocks,
                     now.globalBlocks, start.localBlocks, now.localBlocks, start.gdiObjects, now.gdiObjects,
                     start.dcs, now.dcs, start.files, now.files);
        std::abort();
    }
    return 0;
}
