// SPDX-License-Identifier: MIT
// A folder on the command line stands for the pictures in it: the files a
// loader reads, by their own extension or, without one, by their first
// bytes, in natural name order (2 before 10), without entering subfolders.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "shell/shell.h"
#include "shell/shell_internal.h"

namespace fs = std::filesystem;

namespace {

bool IsPictureByItsBytes(const std::string& path) {
    uint8_t first[SIGNATURE_BYTES];
    const int got = ReadFirstBytes(path.c_str(), first);
    return got > 0 && FormatBySignature(first, static_cast<size_t>(got)) != nullptr;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

unsigned char Folded(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

// Runs of digits compare by their value, everything else letter by letter
// without regard to case. Names that are still equal ("01" and "1", "A" and
// "a") fall back to their bytes, so that the order is total.
bool NaturalNameLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t endA = i, endB = j;
            while (endA < a.size() && IsDigit(a[endA])) ++endA;
            while (endB < b.size() && IsDigit(b[endB])) ++endB;
            // Leading zeros have no say in the value.
            while (i + 1 < endA && a[i] == '0') ++i;
            while (j + 1 < endB && b[j] == '0') ++j;
            if (endA - i != endB - j) return endA - i < endB - j;
            const int c = a.compare(i, endA - i, b, j, endB - j);
            if (c != 0) return c < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (Folded(a[i]) != Folded(b[j])) return Folded(a[i]) < Folded(b[j]);
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    return a < b;
}

bool IsFolder(const char* name) {
    std::error_code ec;
    return fs::is_directory(name, ec);
}

// Hidden files (a name beginning with '.') are left out, as a file manager
// leaves them out; so is anything that is not a regular file or a link to
// one.
std::vector<std::string> PicturesInFolder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string own = it->path().filename().string();
        if (own.empty() || own[0] == '.') continue;
        const bool named = IsPictureFileName(own);
        if (!named && !HasNoExtension(own)) continue;
        std::error_code kind;
        if (!fs::is_regular_file(it->path(), kind)) continue;
        // A name without an extension says nothing: its bytes do.
        if (!named && !IsPictureByItsBytes(it->path().string())) continue;
        names.push_back(own);
    }
    std::sort(names.begin(), names.end(), NaturalNameLess);
    const bool separated = !folder.empty() && folder.back() == '/';
    for (std::string& n : names) n = folder + (separated ? "" : "/") + n;
    return names;
}
