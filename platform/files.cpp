// SPDX-License-Identifier: MIT
// Files: OpenFile and the _l calls over POSIX descriptors, and names
// resolved as the program expects them (case-blind, '\' or '/').
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/stage_marks.h"

namespace platform {
namespace {

// HFILE values handed out map to descriptors; values start at 5, above the
// five standard handles, which a program may take to be in use.
std::map<HFILE, int> openFiles;
HFILE nextFile = 5;

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, const std::string& part) {
    if (dir.empty()) return part;
    return dir == "/" ? dir + part : dir + "/" + part;
}

// The entries of dir whose names equal part without regard to case, the
// exact spelling first.
std::vector<std::string> MatchingEntries(const std::string& dir, const std::string& part) {
    std::vector<std::string> found;
    struct stat st {};
    if (::lstat(Join(dir, part).c_str(), &st) == 0) found.push_back(part);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return found;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, part.c_str()) == 0 && part != e->d_name) found.push_back(e->d_name);
    }
    ::closedir(d);
    return found;
}

// Matches parts[i..] below dir, trying every folder that matches before it
// gives up: with a/ and A/ side by side, the file may be in either.
bool MatchFrom(const std::string& dir, const std::vector<std::string>& parts, size_t i, std::string* out) {
    if (i == parts.size()) {
        if (dir.empty() || !Exists(dir)) return false;
        *out = dir;
        return true;
    }
    const std::string& part = parts[i];
    bool last = i + 1 == parts.size();
    std::vector<std::string> candidates;
    if (part == "." || part == "..")
        candidates.push_back(part);
    else
        candidates = MatchingEntries(dir, part);
    for (const std::string& c : candidates) {
        std::string next = Join(dir, c);
        if (!last && !IsDirectory(next)) continue;
        if (MatchFrom(next, parts, i + 1, out)) return true;
    }
    return false;
}

// Only a regular file is a picture: a FIFO would block the open, a device
// or a socket would feed the decoder for ever. The open does not wait, and
// what it opened is checked again, in case the name changed in between.
int OpenRegularFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool ResolveFileName(const char* name, std::string* resolved) {
    if (!name || !*name) return false;
    if (detail::ResolveMemoryFile(name, resolved)) return true;
    // The name as given is the file meant.
    std::string given(name);
    if (Exists(given)) {
        *resolved = given;
        return true;
    }
    // Not there: match each component without regard to case, '\' and '/'
    // both separators.
    std::string path = given;
    for (char& c : path)
        if (c == '\\') c = '/';
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        if (slash > pos) parts.push_back(path.substr(pos, slash - pos));
        pos = slash + 1;
    }
    return MatchFrom(path[0] == '/' ? "/" : "", parts, 0, resolved);
}

std::FILE* OpenByteStream(const char* name) {
    MarkStage("open");
    std::string path;
    if (!ResolveFileName(name, &path)) return nullptr;
    int fd = OpenRegularFile(path);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return nullptr;
    }
    detail::CountFiles(1);
    return f;
}

void CloseByteStream(std::FILE* stream) {
    if (!stream) return;
    std::fclose(stream);
    detail::CountFiles(-1);
}

}  // namespace platform

using namespace platform;

HFILE OpenFile(LPCSTR name, OFSTRUCT* of, UINT style) {
    MarkStage("open");
    std::string path;
    if (of) std::memset(of, 0, sizeof *of);
    if (!ResolveFileName(name, &path)) {
        if (of) of->nErrCode = ERROR_FILE_NOT_FOUND;
        return HFILE_ERROR;
    }
    if (!IsRegularFile(path)) {
        if (of) of->nErrCode = ERROR_ACCESS_DENIED;
        return HFILE_ERROR;
    }
    if (of) {
        of->cBytes = sizeof *of;
        of->fFixedDisk = 1;
        std::strncpy(of->szPathName, path.c_str(), sizeof of->szPathName - 1);
    }
    // The existence test opens the file as a read would, so that it finds
    // exactly the files that can be read.
    int fd = OpenRegularFile(path);
    if (fd < 0) {
        if (of) of->nErrCode = ERROR_READ_FAULT;
        return HFILE_ERROR;
    }
    if (style & OF_EXIST) {
        ::close(fd);
        return 1;
    }
    if (nextFile == INT_MAX) nextFile = 5;
    HFILE h = nextFile++;
    openFiles[h] = fd;
    detail::CountFiles(1);
    return h;
}

UINT _lread(HFILE file, void* buffer, UINT count) {
    auto it = openFiles.find(file);
    if (it == openFiles.end()) return static_cast<UINT>(HFILE_ERROR);
    auto* out = static_cast<uint8_t*>(buffer);
    size_t total = 0;
    while (total < count) {
        ssize_t n = ::read(it->second, out + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return total ? static_cast<UINT>(total) : static_cast<UINT>(HFILE_ERROR);
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    return static_cast<UINT>(total);
}

LONG _llseek(HFILE file, LONG offset, int origin) {
    auto it = openFiles.find(file);
    if (it == openFiles.end() || origin < 0 || origin > 2) return HFILE_ERROR;
    static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t pos = ::lseek(it->second, offset, whence[origin]);
    if (pos < 0 || pos > INT32_MAX) return HFILE_ERROR;
    return static_cast<LONG>(pos);
}

HFILE _lclose(HFILE file) {
    auto it = openFiles.find(file);
    if (it == openFiles.end()) return HFILE_ERROR;
    ::close(it->second);
    openFiles.erase(it);
    detail::CountFiles(-1);
    return 0;
}
