// SPDX-License-Identifier: MIT
// The choice of a loader by the file's name, and one load from the command
// handler's side: the names set up, the load's context filled from the
// show's record, the loader run, its result shown.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "bmp/bmp.h"
#include "dib/dib.h"
#include "gif/gif.h"
#include "jpeg/jpeg.h"
#include "pcx/pcx.h"
#include "png/png.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"
#include "shell/testing.h"
#include "tga/tga.h"

const char* OwnName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

namespace {

// Whether extension (upper case, with its dot) is anywhere in name, in any case.
bool HasExtension(const char* name, const char* extension) {
    const size_t n = std::strlen(extension);
    for (const char* p = name; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && std::toupper(static_cast<unsigned char>(p[i])) == extension[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

// A turn without a picture: nothing of the previous picture stays on screen,
// and the title names the file, as after a file whose header was read.
void ShowNoPicture(HWND window) {
    UpdateTitle(window);
    InvalidateRect(window, nullptr, TRUE);
}

}  // namespace

ImageFormat FormatCode(const char* path) {
    // Anywhere in the file's own name, so X.GIF.BMP is a GIF; a folder's name
    // (HOLIDAY.GIFS/) has no say.
    const char* name = OwnName(path);
    if (HasExtension(name, ".GIF")) return FORMAT_GIF;
    if (HasExtension(name, ".PCX")) return FORMAT_PCX;
    if (HasExtension(name, ".TGA")) return FORMAT_TGA;
    if (HasExtension(name, ".PNG")) return FORMAT_PNG;
    if (HasExtension(name, ".JPG") || HasExtension(name, ".JPEG")) return FORMAT_JPEG;
    return FORMAT_BMP;
}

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
    Loader loader;
    switch (FormatCode(Show.currentFileName)) {
    case FORMAT_GIF: loader = LoadGif; break;
    case FORMAT_PCX: loader = LoadPcx; break;
    case FORMAT_TGA: loader = LoadTga; break;
    case FORMAT_PNG: loader = LoadPng; break;
    case FORMAT_JPEG: loader = LoadJpeg; break;
    default: loader = LoadBmp; break;
    }
    const int16_t result = RunLoader(loader, window);
    if (result) {
        InvalidateRect(window, nullptr, FALSE);
    } else {
        Show.CurrentImage.imagePresent = 0;
        ShowNoPicture(window);
    }
    EndLoad();
    return result;
}

void SayWhyNoPicture(LoadFailure why) {
    if (why == LoadFailure::Stopped) return;  // the user's own request, which ends the show
    if (Show.fileNameToOpen[0] == '\0') {
        std::fprintf(stderr, "vistrel: a name of more than %d characters cannot be opened\n", CURRENT_FILE_NAME_SIZE - 1);
        return;
    }
    const char* reason = "not a picture Vistrel reads";
    OFSTRUCT of;
    if (OpenFile(Show.fileNameToOpen, &of, OF_EXIST) == HFILE_ERROR) {
        reason = of.nErrCode == ERROR_FILE_NOT_FOUND  ? "not found"
                 : of.nErrCode == ERROR_ACCESS_DENIED ? "not a regular file"
                                                      : "cannot be opened for reading";
    } else if (why == LoadFailure::CutShort) {
        reason = "cut short";
    } else if (why == LoadFailure::OutOfMemory) {
        reason = "out of memory";
    }
    std::fprintf(stderr, "vistrel: %s: %s\n", Show.fileNameToOpen, reason);
}
