// SPDX-License-Identifier: MIT
// Program entry and the slide list: list mode (the names as given) or
// numbered mode (up to 55 names derived from one base name).
#include <cstring>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"

namespace {

constexpr const char* CLASS_NAME = "Vistrel";
constexpr const char* WINDOW_TITLE = "Vistrel";
constexpr int CANDIDATES_PER_EXTENSION = 11;  // the base name, then a digit 0..9 in front of it
constexpr const char* NUMBERED_EXTENSIONS[] = {".bmp", ".dib", ".gif", ".pcx", ".tga"};

// Puts the parts, in order, into currentFileName: the folder part of base,
// then prefix, the rest of base and suffix. A name that does not fit is never
// cut short: the buffer is left empty, so the picture cannot be loaded and the
// show goes on.
void SetFileName(const char* prefix, const char* base, const char* suffix) {
    size_t folder = 0;
    for (size_t i = 0; base[i]; ++i)
        if (base[i] == '/' || base[i] == '\\') folder = i + 1;
    size_t total = std::strlen(prefix) + std::strlen(base) + std::strlen(suffix);
    currentFileName[0] = '\0';
    if (total >= sizeof currentFileName) return;
    std::strncat(currentFileName, base, folder);
    std::strcat(currentFileName, prefix);
    std::strcat(currentFileName, base + folder);
    std::strcat(currentFileName, suffix);
}

}  // namespace

// The digit goes in front of the file's own name: pics/hol gives pics/0hol.gif.
void BuildNumberedName(int j) {
    int e = j / CANDIDATES_PER_EXTENSION;
    int k = j % CANDIDATES_PER_EXTENSION;
    char digit[2] = {0, 0};
    if (k > 0) digit[0] = static_cast<char>('0' + k - 1);
    SetFileName(digit, Show.programArgs[1], NUMBERED_EXTENSIONS[e]);
}

int16_t ProbeNumberedNames() {
    int16_t count = 0;
    for (int j = 0; j < NUMBERED_CANDIDATES; ++j) {
        BuildNumberedName(j);
        OFSTRUCT scratch;
        if (currentFileName[0] != '\0' && OpenFile(currentFileName, &scratch, OF_EXIST) > 0)
            Show.foundCandidates[count++] = static_cast<int8_t>(j);
    }
    return count;
}

void SelectSlide(HWND window, int16_t index) {
    if (Show.listMode)
        SetFileName("", Show.programArgs[index + 1], "");
    else
        BuildNumberedName(Show.foundCandidates[index]);
    SendMessage(window, WM_COMMAND, CMD_LOAD_CURRENT, 0);
}

ATOM RegisterViewerClass(HINSTANCE instance, WNDPROCPTR proc, const char* className) {
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = className;
    return RegisterClass(&wc);
}

HWND CreateViewerWindow(HINSTANCE instance, const char* className) {
    return CreateWindow(className, WINDOW_TITLE, WS_OVERLAPPEDWINDOW, 0, 0, GetSystemMetrics(SM_CXSCREEN) / 2,
                        GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, instance, nullptr);
}

LRESULT ToolWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return 0;
    return ViewerWindowProc(window, message, wParam, lParam);
}

void FillLoadHost() {
    LoadHost.fitWindowToImage = FitWindowToImage;
    LoadHost.pumpPendingMessage = PumpPendingMessage;
}

int16_t VistrelMain(HINSTANCE instance, int argc, char** argv, int cmdShow) {
    FillLoadHost();
    Show.programArgCount = argc;
    Show.programArgs = argv;
    int16_t n = static_cast<int16_t>(argc > 1 ? (argc - 1 > INT16_MAX ? INT16_MAX : argc - 1) : 0);
    Show.slideCount = n;
    if (n == 0) return 0;

    const char* first = argv[1];
    size_t length = std::strlen(first);
    if (length >= 4 && first[length - 4] == '.') {
        Show.listMode = 1;
    } else {
        Show.listMode = 0;
        Show.slideCount = ProbeNumberedNames();
        if (Show.slideCount == 0) return 0;
    }

    if (!RegisterViewerClass(instance, ViewerWindowProc, CLASS_NAME)) return 0;

    Show.slideIndex = 0;
    Show.abortRequested = 0;
    HWND window = CreateViewerWindow(instance, CLASS_NAME);
    // Without a window there is no show; the program does not run on unseen.
    if (!window) {
        ReleaseCurrentImage();
        return 0;
    }
    ShowWindow(window, cmdShow);

    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // The exit code is 0 in every case; the quit message carries 0.
    return static_cast<int16_t>(msg.wParam);
}
