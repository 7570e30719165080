// SPDX-License-Identifier: MIT
// One load from the command handler's side: the names set up, the loader
// chosen (formats.cpp), the load's context filled from the show's record,
// the loader run, its result shown.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"
#include "shell/testing.h"

const char* OwnName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

namespace {

// A turn without a picture: nothing of the previous picture stays on screen,
// and the title names the file, as after a file whose header was read.
void ShowNoPicture(HWND window) {
    UpdateTitle(window);
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

// The one place a load's context is filled in the program.
int16_t RunLoader(Loader loader, HWND window) {
    LoadContext load;
    load.fileName = Show.fileNameToOpen;
    load.window = window;
    load.host = Show.loadHost;
    load.image = &Show.CurrentImage;
    const LoadResult result = loader(load);
    Show.loadFailure = load.failure;
    return static_cast<int16_t>(result);
}

int16_t LoadChosenFile(HWND window) {
    // Every loader opens the name as the user gave it; the title shows it
    // upper-cased.
    std::memcpy(Show.fileNameToOpen, Show.currentFileName, sizeof Show.fileNameToOpen);
    AnsiUpper(Show.currentFileName);
    // An earlier load's reason for failing says nothing of this one.
    Show.loadFailure = LoadFailure::None;
    // The scaled copy belongs to the picture the loader is about to release.
    ReleaseFittedPicture();
    BeginLoad();
    const int16_t result = RunLoader(ChooseLoader(Show.fileNameToOpen), window);
    if (result) {
        InvalidateRect(window, nullptr, FALSE);
    } else {
        Show.CurrentImage.imagePresent = 0;
        ShowNoPicture(window);
    }
    EndLoad();
    return result;
}

std::string EscapedName(const char* name) {
    std::string out;
    for (const char* c = name; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        switch (byte) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                out += hex;
            } else {
                out += *c;
            }
        }
    }
    return out;
}

const char* WhyNoPicture(const char* path, LoadFailure why) {
    OFSTRUCT of;
    const HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR) {
        if (of.nErrCode == ERROR_ACCESS_DENIED) return "not a regular file";
        if (of.nErrCode == ERROR_READ_FAULT) return "cannot be opened for reading";
        // The name search gives up the same way whatever stopped it; the
        // system says what did.
        struct stat st {};
        if (::stat(path, &st) != 0) {
            if (errno == ELOOP) return "too many levels of links";
            if (errno == EACCES) return "cannot be opened for reading";
        }
        return "not found";
    }
    const LONG size = _llseek(file, 0, 2);
    _lclose(file);
    if (size == 0) return "empty";
    if (why == LoadFailure::CutShort) return "cut short";
    if (why == LoadFailure::OutOfMemory) return "out of memory";
    return "not a picture Vistrel reads";
}

void SayWhyNoPicture(LoadFailure why) {
    if (why == LoadFailure::Stopped) return;  // the user's own request, which ends the show
    if (Show.fileNameToOpen[0] == '\0') {
        std::fprintf(stderr, "vistrel: a name of more than %d characters cannot be opened\n", CURRENT_FILE_NAME_SIZE - 1);
        return;
    }
    std::fprintf(stderr, "vistrel: %s: %s\n", EscapedName(Show.fileNameToOpen).c_str(),
                 WhyNoPicture(Show.fileNameToOpen, why));
}
