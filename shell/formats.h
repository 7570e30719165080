// SPDX-License-Identifier: MIT
// The formats Vistrel reads, one row each: the extensions its files are
// named with, the test of a file's first bytes, the loader. The viewer's
// loader choice, vistrel-dump (through it) and the folder listing all read
// this one table; a new format is one row in formats.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "dib/load.h"

// How many of a file's first bytes the signatures may look at.
constexpr size_t SIGNATURE_BYTES = 32;

struct PictureFormat {
    const char* name;  // "GIF": for tests and messages
    // Upper case, each with its dot, up to four; the unused ones null.
    const char* extensions[4];
    // Whether first (count bytes, fewer than SIGNATURE_BYTES only for a
    // shorter file) plainly begins a file of this format. Null for a format
    // without a signature (PCX, TGA): such a format is only ever chosen by
    // the name, and its name is never overruled by the bytes.
    bool (*signature)(const uint8_t* first, size_t count);
    Loader loader;
};

// Every row, in the order the extensions are looked for in a name. The last
// row (BMP) also takes every name that has no other row's extension.
std::span<const PictureFormat> PictureFormats();

// The format the name picks: the first row with an extension anywhere in the
// file's own name (what follows the last directory separator), in any case,
// so X.GIF.BMP is a GIF; the last row when none is. Reads the name only.
const PictureFormat& FormatByName(const char* path);
// The format whose signature first's bytes plainly are; null when none is.
const PictureFormat* FormatBySignature(const uint8_t* first, size_t count);
// The name's format, unless first is not that format and plainly another:
// a PNG named .jpg is read as a PNG, a BMP named .jpg as a BMP. A format
// without a signature keeps its name's choice.
const PictureFormat& ChooseFormat(const char* path, const uint8_t* first, size_t count);

// Up to SIGNATURE_BYTES of the file's first bytes into first (through
// OpenFile, as the loaders open it); how many, or -1 when the file cannot
// be opened.
int ReadFirstBytes(const char* path, uint8_t (&first)[SIGNATURE_BYTES]);
// The loader for the file: ChooseFormat on its name and first bytes, read
// once here. A file that cannot be opened gets its name's loader, which
// finds so itself.
Loader ChooseLoader(const char* path);

// Whether the file's own name ends in the extension of a row (.bmp .dib .gif
// .pcx .tga .png .jpg .jpeg ..., any case): what a folder's listing takes as
// a picture without opening it.
bool IsPictureFileName(const std::string& name);
// Whether the file's own name has no extension at all (no dot but a leading
// one): a folder's listing looks at the bytes of such a file.
bool HasNoExtension(const std::string& name);
