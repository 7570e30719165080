// SPDX-License-Identifier: MIT
// The choice of a loader by the file's name, and one load from the command
// handler's side: the names set up, the loader run, its result shown.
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

int16_t LoadChosenFile(HWND window) {
    // Every loader opens the name as the user gave it; the title shows it
    // upper-cased.
    std::memcpy(fileNameToOpen, currentFileName, sizeof fileNameToOpen);
    AnsiUpper(currentFileName);
    // An earlier load's reason for failing says nothing of this one.
    loadFailure = LoadFailure::None;
    // The scaled copy belongs to the picture the loader is about to release.
    ReleaseFittedPicture();
    BeginLoad();
    int16_t result;
    switch (FormatCode(currentFileName)) {
    case FORMAT_GIF: result = LoadGif(window); break;
    case FORMAT_PCX: result = LoadPcx(window); break;
    case FORMAT_TGA: result = LoadTga(window); break;
    case FORMAT_PNG: result = LoadPng(window); break;
    case FORMAT_JPEG: result = LoadJpeg(window); break;
    default: result = LoadBmp(window); break;
    }
    if (result) {
        InvalidateRect(window, nullptr, FALSE);
    } else {
        CurrentImage.imagePresent = 0;
        ShowNoPicture(window);
    }
    EndLoad();
    return result;
}

void SayWhyNoPicture(LoadFailure why) {
    if (fileNameToOpen[0] == '\0') {
        std::fprintf(stderr, "vistrel: a name of more than %d characters cannot be opened\n", CURRENT_FILE_NAME_SIZE - 1);
        return;
    }
    const char* reason = "not a picture Vistrel reads";
    OFSTRUCT of;
    if (OpenFile(fileNameToOpen, &of, OF_EXIST) == HFILE_ERROR) {
        reason = of.nErrCode == ERROR_FILE_NOT_FOUND  ? "not found"
                 : of.nErrCode == ERROR_ACCESS_DENIED ? "not a regular file"
                                                      : "cannot be opened for reading";
    } else if (why == LoadFailure::CutShort) {
        reason = "cut short";
    } else if (why == LoadFailure::OutOfMemory) {
        reason = "out of memory";
    }
    std::fprintf(stderr, "vistrel: %s: %s\n", fileNameToOpen, reason);
}
