// SPDX-License-Identifier: MIT
// In-memory files: bytes a test or a fuzz target puts under a name, which
// OpenFile then opens as a regular file of that name.
//
// Each is an anonymous memory file (memfd) that this registry holds open; a
// name resolves to the memory file's entry in /proc/self/fd, so every step
// after the resolution (the regular-file check, a descriptor with its own
// position, reads, seeks, the live count of open files) is the one a disk
// file takes. The bytes never touch a disk or a folder.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <map>
#include <string>

#include "platform/internal.h"

namespace platform {
namespace {

struct MemoryFileEntry {
    int fd = -1;       // the memory file, held open by the registry
    std::string path;  // /proc/self/fd/<fd>: what the name resolves to
};

std::map<std::string, MemoryFileEntry> memoryFiles;

// A name as ResolveFileName matches one that is not there as given: '\' and
// '/' alike, case-blind.
std::string FoldedName(const std::string& name) {
    std::string folded = name;
    for (char& c : folded) c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return folded;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    if (::ftruncate(fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool PutMemoryFile(const std::string& name, const uint8_t* data, size_t size) {
    if (name.empty()) return false;
    auto it = memoryFiles.find(name);
    if (it == memoryFiles.end()) {
        int fd = ::memfd_create("vistrel-memory-file", MFD_CLOEXEC);
        if (fd < 0) return false;
        it = memoryFiles.emplace(name, MemoryFileEntry{fd, "/proc/self/fd/" + std::to_string(fd)}).first;
    }
    if (WriteAll(it->second.fd, data, size)) return true;
    RemoveMemoryFile(name);
    return false;
}

void RemoveMemoryFile(const std::string& name) {
    auto it = memoryFiles.find(name);
    if (it == memoryFiles.end()) return;
    ::close(it->second.fd);
    memoryFiles.erase(it);
}

void RemoveMemoryFiles() {
    for (auto& [name, entry] : memoryFiles) ::close(entry.fd);
    memoryFiles.clear();
}

namespace detail {

bool ResolveMemoryFile(const char* name, std::string* resolved) {
    if (memoryFiles.empty() || !name) return false;
    auto it = memoryFiles.find(name);
    if (it == memoryFiles.end()) {
        const std::string wanted = FoldedName(name);
        for (it = memoryFiles.begin(); it != memoryFiles.end(); ++it)
            if (FoldedName(it->first) == wanted) break;
        if (it == memoryFiles.end()) return false;
    }
    *resolved = it->second.path;
    return true;
}

}  // namespace detail
}  // namespace platform
