// Files: OpenFile and the _l calls over POSIX descriptors, and the name
// resolution of the old file system (case-blind, '\' or '/').
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>

#include "platform/internal.h"

namespace platform {
namespace {

// HFILE values handed out map to descriptors; values start at 5, as the
// first five were the old system's standard handles.
std::map<HFILE, int> openFiles;
HFILE nextFile = 5;

bool IsRegularOrDir(const std::string& path, bool wantDir) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return wantDir ? S_ISDIR(st.st_mode) : true;
}

// Finds the entry of dir whose name equals part without regard to case; an
// exact match wins.
bool MatchEntry(const std::string& dir, const std::string& part, std::string* found) {
    std::string exact = dir.empty() ? part : dir + "/" + part;
    struct stat st {};
    if (::lstat(exact.c_str(), &st) == 0) {
        *found = part;
        return true;
    }
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, part.c_str()) == 0) {
            *found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

}  // namespace

bool ResolveFileName(const char* name, std::string* resolved) {
    if (!name || !*name) return false;
    if (detail::ResolveMemoryFile(name, resolved)) return true;
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        *resolved = path;
        return true;
    }
    // Walk the components, matching each without regard to case.
    std::string out;
    size_t pos = 0;
    if (path[0] == '/') {
        out = "/";
        pos = 1;
    }
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        std::string base = out == "/" ? "/" : out;
        std::string found;
        if (part == "." || part == "..") {
            found = part;
        } else if (!MatchEntry(base == "/" ? "/" : base, part, &found)) {
            return false;
        }
        if (out.empty())
            out = found;
        else if (out == "/")
            out += found;
        else
            out += "/" + found;
        if (slash < path.size() && !IsRegularOrDir(out, true)) return false;
    }
    if (out.empty() || ::stat(out.c_str(), &st) != 0) return false;
    *resolved = out;
    return true;
}

std::FILE* OpenByteStream(const char* name) {
    std::string path;
    if (!ResolveFileName(name, &path)) return nullptr;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return nullptr;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) detail::CountFiles(1);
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
    std::string path;
    if (of) std::memset(of, 0, sizeof *of);
    if (!ResolveFileName(name, &path)) {
        if (of) of->nErrCode = 2;  // file not found
        return HFILE_ERROR;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        if (of) of->nErrCode = 5;  // access denied
        return HFILE_ERROR;
    }
    if (of) {
        of->cBytes = sizeof *of;
        of->fFixedDisk = 1;
        std::strncpy(of->szPathName, path.c_str(), sizeof of->szPathName - 1);
    }
    if (style & OF_EXIST) return ::access(path.c_str(), R_OK) == 0 ? 1 : HFILE_ERROR;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return HFILE_ERROR;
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
