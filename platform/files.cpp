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
#include <set>
#include <string>
#include <tuple>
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

uint64_t directoryReads = 0;

// A search visits at most this many folders (a folder once for each part of
// the name it is asked about). A name differing in case from every folder of
// its path costs one visit a part; only a tree of folders differing in case
// alone, level after level, comes near the cap.
constexpr int MAX_FOLDERS_VISITED = 256;

// One case-blind resolution. Everything it learns is kept by the folder's
// identity (device and inode), not its path: links back into the tree reach
// the same folder by ever longer paths, and it is read and tried once.
class NameSearch {
public:
    explicit NameSearch(const std::vector<std::string>& parts) : parts_(parts) {}

    // Matches parts[i..] below dir: the exact spelling first, then each entry
    // that differs in case, until one holds the rest.
    bool MatchFrom(const std::string& dir, size_t i, std::string* out) {
        if (i == parts_.size()) {
            if (dir.empty() || !Exists(dir)) return false;
            *out = dir;
            return true;
        }
        struct stat st {};
        if (::stat(dir.empty() ? "." : dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
        const Visit visit{st.st_dev, st.st_ino, i};
        if (failed_.count(visit) || ++visits_ > MAX_FOLDERS_VISITED) return false;
        const std::string& part = parts_[i];
        const bool last = i + 1 == parts_.size();
        auto holdsRest = [&](const std::string& entry) {
            std::string next = Join(dir, entry);
            return (last || IsDirectory(next)) && MatchFrom(next, i + 1, out);
        };
        struct stat exact {};
        if (::lstat(Join(dir, part).c_str(), &exact) == 0 && holdsRest(part)) return true;
        if (part != "." && part != "..") {
            for (const std::string& entry : Entries(st.st_dev, st.st_ino, dir))
                if (entry != part && ::strcasecmp(entry.c_str(), part.c_str()) == 0 && holdsRest(entry)) return true;
        }
        failed_.insert(visit);
        return false;
    }

private:
    struct Visit {
        dev_t device;
        ino_t inode;
        size_t part;
        bool operator<(const Visit& o) const {
            return std::tie(device, inode, part) < std::tie(o.device, o.inode, o.part);
        }
    };

    // The folder's entries, read at its first visit.
    const std::vector<std::string>& Entries(dev_t device, ino_t inode, const std::string& dir) {
        auto [it, fresh] = listings_.try_emplace(std::make_pair(device, inode));
        if (!fresh) return it->second;
        ++directoryReads;
        if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
            while (dirent* e = ::readdir(d)) it->second.emplace_back(e->d_name);
            ::closedir(d);
        }
        return it->second;
    }

    const std::vector<std::string>& parts_;
    std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> listings_;
    std::set<Visit> failed_;  // folders known not to hold parts_[part..]
    int visits_ = 0;
};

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
    return NameSearch(parts).MatchFrom(path[0] == '/' ? "/" : "", 0, resolved);
}

uint64_t DirectoryReads() { return directoryReads; }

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
