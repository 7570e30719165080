// SPDX-License-Identifier: MIT
// The format table and the choice of a loader by name and first bytes.
#include "shell/formats.h"

#include <cctype>
#include <cstring>

#include "bmp/bmp.h"
#include "gif/gif.h"
#include "jpeg/jpeg.h"
#include "pcx/pcx.h"
#include "png/png.h"
#include "shell/shell_internal.h"
#include "tga/tga.h"

namespace {

bool Begins(const uint8_t* first, size_t count, const char* bytes, size_t n) {
    return count >= n && std::memcmp(first, bytes, n) == 0;
}

bool IsPng(const uint8_t* first, size_t count) { return Begins(first, count, "\x89PNG\r\n\x1A\n", 8); }
bool IsJpeg(const uint8_t* first, size_t count) { return Begins(first, count, "\xFF\xD8\xFF", 3); }
bool IsBmp(const uint8_t* first, size_t count) { return Begins(first, count, "BM", 2); }
// "GIF", two digits and a letter, as the GIF loader takes its version.
bool IsGif(const uint8_t* first, size_t count) {
    return Begins(first, count, "GIF", 3) && count >= 6 && std::isdigit(first[3]) && std::isdigit(first[4]) &&
           std::isalpha(first[5]);
}

// A new format is a row here, before BMP; one its build may leave out
// stands inside the #if of its library. Its signature is the plain one its
// files begin with, never a guess from a header's values.
constexpr PictureFormat FORMATS[] = {
    {"GIF", {".GIF"}, IsGif, LoadGif},
    {"PCX", {".PCX"}, nullptr, LoadPcx},
    {"TGA", {".TGA"}, nullptr, LoadTga},
    {"PNG", {".PNG"}, IsPng, LoadPng},
    {"JPEG", {".JPG", ".JPEG"}, IsJpeg, LoadJpeg},
    {"BMP", {".BMP", ".DIB"}, IsBmp, LoadBmp},
};

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Whether extension (upper case, with its dot) is anywhere in name, in any case.
bool HasExtensionAnywhere(const char* name, const char* extension) {
    const size_t n = std::strlen(extension);
    for (const char* p = name; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] && Upper(p[i]) == extension[i]) ++i;
        if (i == n) return true;
    }
    return false;
}

bool EndsWithExtension(const std::string& name, const char* extension) {
    const size_t n = std::strlen(extension);
    // The extension alone (".png") is a hidden file's name, not an extension.
    if (name.size() <= n) return false;
    for (size_t i = 0; i < n; ++i)
        if (Upper(name[name.size() - n + i]) != extension[i]) return false;
    return true;
}

}  // namespace

std::span<const PictureFormat> PictureFormats() { return FORMATS; }

const PictureFormat& FormatByName(const char* path) {
    // A folder's name (HOLIDAY.GIFS/) has no say.
    const char* name = OwnName(path);
    for (const PictureFormat& format : FORMATS)
        for (const char* extension : format.extensions)
            if (extension && HasExtensionAnywhere(name, extension)) return format;
    return FORMATS[std::size(FORMATS) - 1];
}

const PictureFormat* FormatBySignature(const uint8_t* first, size_t count) {
    for (const PictureFormat& format : FORMATS)
        if (format.signature && format.signature(first, count)) return &format;
    return nullptr;
}

const PictureFormat& ChooseFormat(const char* path, const uint8_t* first, size_t count) {
    const PictureFormat& named = FormatByName(path);
    if (!named.signature || named.signature(first, count)) return named;
    // Only a plain signature overrules the name: the name's loader may still
    // read what no signature claims (a BMP's bare info header).
    const PictureFormat* read = FormatBySignature(first, count);
    return read ? *read : named;
}

int ReadFirstBytes(const char* path, uint8_t (&first)[SIGNATURE_BYTES]) {
    OFSTRUCT of;
    const HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR) return -1;
    const UINT got = _lread(file, first, SIGNATURE_BYTES);
    _lclose(file);
    return got == static_cast<UINT>(HFILE_ERROR) ? 0 : static_cast<int>(got);
}

Loader ChooseLoader(const char* path) {
    uint8_t first[SIGNATURE_BYTES] = {};
    const int got = ReadFirstBytes(path, first);
    return ChooseFormat(path, first, got < 0 ? 0 : static_cast<size_t>(got)).loader;
}

bool IsPictureFileName(const std::string& name) {
    for (const PictureFormat& format : FORMATS)
        for (const char* extension : format.extensions)
            if (extension && EndsWithExtension(name, extension)) return true;
    return false;
}

bool HasNoExtension(const std::string& name) { return name.find('.', 1) == std::string::npos; }
