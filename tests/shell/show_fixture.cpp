// SPDX-License-Identifier: MIT
#include "shell/show_fixture.h"

#include "bmp/bmp_builder.h"
#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/show_state.h"

namespace testsupport {

// Builds the pictures and the viewer window that shell tests run on. StartShow fills the global
// Show from the names before the window exists, since creating it loads slide 0, then lets Pump
// empty the queue. Title, Client and TimerRuns read that window, so StartShow comes first.
Bytes SolidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // Rows are padded to a multiple of 4 bytes: w = 5 gives (5 + 3) / 4 * 4 = 8.
    int row = (w + 3) / 4 * 4;
    BmpBytes bmp;
    bmp.fileHeader(14 + 40 + 8).info(w, h, 8, 0, 2);
    bmp.raw({0, 0, 0, 0, b, g, r, 0});
    bmp.fill(static_cast<size_t>(row) * h, 1);
    return bmp.bytes;
}

void ShowWindowTest::TearDown() {
    // A test may already have closed the window.
    if (window && IsWindow(window)) DestroyWindow(window);
    ShowTest::TearDown();
}

HWND ShowWindowTest::StartShow(const std::vector<std::string>& names) {
    args = {"vistrel"};
    args.insert(args.end(), names.begin(), names.end());
    argv.clear();
    // Pointers are taken only once args is complete, because growing it would move the strings.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Show.programArgCount = static_cast<int>(args.size());
    Show.programArgs = argv.data();
    Show.listMode = 1;
    Show.slideCount = static_cast<int16_t>(names.size());
    Show.slideIndex = 0;
    RegisterViewerClass(1, ViewerWindowProc, "Vistrel");
    window = CreateViewerWindow(1, "Vistrel");
    if (window) ShowWindow(window, SW_SHOWNORMAL);
    Pump();
    return window;
}

void ShowWindowTest::Pump() {
    MSG msg;
    for (int guard = 0; guard < 10000 && PeekMessage(&msg, 0, 0, 0, PM_REMOVE); ++guard) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(msg.wParam);  // leave it for the test to see
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

std::string ShowWindowTest::Title() {
    char buffer[4096] = "";
    GetWindowText(window, buffer, sizeof buffer);
    return buffer;
}

RECT ShowWindowTest::Client() {
    RECT r{};
    GetClientRect(window, &r);
    return r;
}

bool ShowWindowTest::TimerRuns() {
    // Look for a WM_TIMER due after the full interval, without dispatching it.
    platform::AdvanceClock(SLIDE_INTERVAL_MS);
    MSG msg;
    bool found = false;
    while (PeekMessage(&msg, window, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_TIMER) found = true;
        // PeekMessage leaves a WM_PAINT pending until the window is painted, so without this
        // dispatch the loop would not end.
        if (msg.message == WM_PAINT) DispatchMessage(&msg);
    }
    return found;
}

}  // namespace testsupport
