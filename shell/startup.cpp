// SPDX-License-Identifier: MIT
// Program entry and the slide list: list mode (the names as given) or
// numbered mode (up to 55 names derived from one base name).
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "dib/dib.h"
#include "shell/command_line.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"

namespace {

constexpr const char* CLASS_NAME = "Vistrel";
constexpr const char* WINDOW_TITLE = "Vistrel";
constexpr int CANDIDATES_PER_EXTENSION = 11;  // the base name, then a digit 0..9 in front of it
constexpr const char* NUMBERED_EXTENSIONS[] = {".bmp", ".dib", ".gif", ".pcx", ".tga"};

// Puts the parts, in order, into Show.currentFileName: the folder part of base,
// then prefix, the rest of base and suffix. A name that does not fit is never
// cut short: the buffer is left empty, so the picture cannot be loaded and the
// show goes on.
void SetFileName(const char* prefix, const char* base, const char* suffix) {
    const size_t folder = static_cast<size_t>(OwnName(base) - base);
    size_t total = std::strlen(prefix) + std::strlen(base) + std::strlen(suffix);
    Show.currentFileName[0] = '\0';
    if (total >= sizeof Show.currentFileName) return;
    std::strncat(Show.currentFileName, base, folder);
    std::strcat(Show.currentFileName, prefix);
    std::strcat(Show.currentFileName, base + folder);
    std::strcat(Show.currentFileName, suffix);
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
        if (Show.currentFileName[0] != '\0' && OpenFile(Show.currentFileName, &scratch, OF_EXIST) > 0)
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

namespace {

// The names with each folder replaced by its pictures; a folder without any
// is said on stderr and stands for nothing.
std::vector<char*> NamesOfTheShow(const std::vector<char*>& names) {
    std::vector<char*> shown;
    Show.folderPictures.clear();
    for (char* name : names) {
        if (!IsFolder(name)) {
            shown.push_back(name);
            continue;
        }
        std::vector<std::string> pictures = PicturesInFolder(name);
        if (pictures.empty()) std::fprintf(stderr, "vistrel: no pictures in the folder %s\n", name);
        for (std::string& p : pictures) {
            Show.folderPictures.push_back(std::move(p));
            shown.push_back(Show.folderPictures.back().data());
        }
    }
    return shown;
}

// The mode rule's first half: a name that is a file is a picture, whatever
// its extension.
bool IsExistingFile(const char* name) {
    OFSTRUCT scratch;
    return OpenFile(name, &scratch, OF_EXIST) > 0;
}

// Numbered mode found nothing: what it looked for, shown by the first, the
// second and the last digit of the first extension; for a base too long for
// any name made of it, that.
void SayNoPicturesFound(const char* base) {
    BuildNumberedName(0);
    if (Show.currentFileName[0] == '\0') {
        std::fprintf(stderr, "vistrel: no pictures found for %s (a name of more than %d characters cannot be opened)\n",
                     base, CURRENT_FILE_NAME_SIZE - 1);
        return;
    }
    std::string looked;
    for (int j : {0, 1, CANDIDATES_PER_EXTENSION - 1}) {
        BuildNumberedName(j);
        looked += j == 0 ? "" : j == 1 ? ", " : " ... ";
        looked += Show.currentFileName;
    }
    Show.currentFileName[0] = '\0';
    std::fprintf(stderr, "vistrel: no pictures found for %s (looked for %s, and the same with .dib, .gif, .pcx and .tga)\n",
                 base, looked.c_str());
}

}  // namespace

int16_t VistrelMain(HINSTANCE instance, int argc, char** argv, int cmdShow) {
    CommandLine line = ParseCommandLine(argc, argv);
    switch (line.action) {
    case CommandLineAction::Help: std::fputs(USAGE_TEXT, stdout); return EXIT_SHOWN;
    case CommandLineAction::Version: std::printf("vistrel %s\n", VISTREL_VERSION); return EXIT_SHOWN;
    case CommandLineAction::NoArguments: std::fputs(USAGE_LINE, stderr); return EXIT_SHOWN;
    case CommandLineAction::UsageError:
        std::fprintf(stderr, "vistrel: %s\n%s", line.error.c_str(), USAGE_LINE);
        return EXIT_USAGE_ERROR;
    case CommandLineAction::Show: break;
    }
    const std::vector<char*> names = NamesOfTheShow(line.names);
    // Only folders were named, and none held a picture: each was said.
    if (names.empty()) return EXIT_NOTHING_SHOWN;
    Show.showWords.assign(1, argc > 0 ? argv[0] : nullptr);
    Show.showWords.insert(Show.showWords.end(), names.begin(), names.end());
    Show.showWords.push_back(nullptr);
    Show.programArgCount = static_cast<int>(Show.showWords.size() - 1);
    Show.programArgs = Show.showWords.data();
    size_t n = names.size();
    Show.slideCount = static_cast<int16_t>(n > INT16_MAX ? INT16_MAX : n);

    const char* first = Show.programArgs[1];
    size_t length = std::strlen(first);
    if (IsExistingFile(first) || (length >= 4 && first[length - 4] == '.')) {
        Show.listMode = 1;
    } else {
        Show.listMode = 0;
        Show.slideCount = ProbeNumberedNames();
        if (Show.slideCount == 0) {
            SayNoPicturesFound(first);
            return EXIT_NOTHING_SHOWN;
        }
    }

    Show.slideIndex = 0;
    Show.abortRequested = 0;
    Show.slideIntervalMs = line.delayMs;
    HWND window = 0;
    if (RegisterViewerClass(instance, ViewerWindowProc, CLASS_NAME)) window = CreateViewerWindow(instance, CLASS_NAME);
    // Without a window there is no show; the program does not run on unseen.
    if (!window) {
        ReleaseCurrentImage(Show.CurrentImage);
        std::fputs("vistrel: no window could be opened (is there a display?)\n", stderr);
        return EXIT_NOTHING_SHOWN;
    }
    ShowWindow(window, cmdShow);

    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    // Every show ends with 0, whatever its pictures were; the quit message
    // carries 0.
    return static_cast<int16_t>(msg.wParam);
}
