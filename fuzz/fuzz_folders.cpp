// SPDX-License-Identifier: MIT
// The folder listing: a folder made on disk from the input, listed as a
// folder named on the command line is, and the natural name order.
//
// Input: entries split at '\n'. An entry's first byte picks what is made
// (low two bits: a file, a folder, a link to a file, a link to nothing), the
// rest is its own name ('/' and NUL bytes dropped; empty, "." and ".." and
// names made twice are left out). The folder is made afresh under the
// temporary folder (/dev/shm when there is one) for each input.
//
// Checks: no crash; the listing holds exactly the picture files (and links
// to them) the input made, hidden ones and folders left out, each named as
// the folder, one '/' and its own name; it is in natural order; and that
// order is a strict weak order over the names of the input: never a < a,
// never both a < b and b < a, and a < b < c gives a < c.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t MAX_ENTRIES = 48;
constexpr size_t MAX_NAME = 255;     // the longest own name the file systems take
constexpr size_t ORDER_NAMES = 12;   // names whose every triple is checked for the order

enum EntryKind : uint8_t { KIND_FILE, KIND_FOLDER, KIND_FILE_LINK, KIND_DANGLING_LINK };

[[noreturn]] void Finding(const char* what, const std::string& a = "", const std::string& b = "") {
    std::fprintf(stderr, "finding: %s [%s] [%s]\n", what, a.c_str(), b.c_str());
    std::abort();
}

const fs::path& Root() {
    static const fs::path root = [] {
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        return base / ("vistrel-fuzz-folders-" + std::to_string(getpid()));
    }();
    return root;
}

void CheckOrder(const std::vector<std::string>& names) {
    const size_t n = std::min(names.size(), ORDER_NAMES);
    for (size_t i = 0; i < n; ++i) {
        if (NaturalNameLess(names[i], names[i])) Finding("a name before itself", names[i]);
        for (size_t j = 0; j < n; ++j) {
            if (!NaturalNameLess(names[i], names[j])) continue;
            if (NaturalNameLess(names[j], names[i])) Finding("each before the other", names[i], names[j]);
            for (size_t k = 0; k < n; ++k)
                if (NaturalNameLess(names[j], names[k]) && !NaturalNameLess(names[i], names[k]))
                    Finding("not transitive", names[i], names[k]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& root = Root();
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "target", ec);
    const fs::path folder = root / "folder";
    if (!fs::create_directory(folder, ec)) std::abort();
    std::ofstream(root / "target" / "picture.png").put('x');

    std::vector<std::string> orderNames;
    std::set<std::string> made, expected;
    for (size_t at = 0, entries = 0; at < size && entries < MAX_ENTRIES; ++entries) {
        size_t end = at;
        while (end < size && data[end] != '\n') ++end;
        const uint8_t kind = data[at] & 3;
        std::string own;
        for (size_t i = at + 1; i < end && own.size() < MAX_NAME; ++i)
            if (data[i] != '/' && data[i] != 0) own.push_back(static_cast<char>(data[i]));
        at = end + 1;
        orderNames.push_back(own);
        if (own.empty() || own == "." || own == ".." || !made.insert(own).second) continue;
        const fs::path path = folder / own;
        switch (kind) {
        case KIND_FILE: std::ofstream(path).put('x'); break;
        case KIND_FOLDER: fs::create_directory(path, ec); break;
        case KIND_FILE_LINK: fs::create_symlink(root / "target" / "picture.png", path, ec); break;
        default: fs::create_symlink(root / "nothing", path, ec); break;
        }
        if ((kind == KIND_FILE || kind == KIND_FILE_LINK) && own[0] != '.' && IsPictureFileName(own) &&
            fs::is_regular_file(path, ec))
            expected.insert(own);
    }
    CheckOrder(orderNames);

    // Named with and without a closing '/', as a user may give it.
    const bool closed = size % 2 == 1;
    const std::string named = folder.string() + (closed ? "/" : "");
    const std::vector<std::string> listed = PicturesInFolder(named);
    const std::string prefix = folder.string() + "/";
    std::vector<std::string> owns;
    for (const std::string& name : listed) {
        if (name.compare(0, prefix.size(), prefix) != 0) Finding("not named after its folder", name);
        owns.push_back(name.substr(prefix.size()));
    }
    if (std::set<std::string>(owns.begin(), owns.end()) != expected || owns.size() != expected.size())
        Finding("the listing is not the picture files made", owns.empty() ? "" : owns[0]);
    for (size_t i = 1; i < owns.size(); ++i)
        if (!NaturalNameLess(owns[i - 1], owns[i])) Finding("out of natural order", owns[i - 1], owns[i]);
    CheckOrder(owns);
    fs::remove_all(root, ec);
    return 0;
}
