// SPDX-License-Identifier: MIT
// vistrel-dump [--bmp OUT.bmp] [--ppm OUT.ppm] [--] FILE
//
// Loads FILE with the viewer's own loader choice and loaders on the headless
// display and prints one line:
//   result=R present=P width=W height=H bits=B compression=C colors=N
//   sizeimage=S palette=E bitmap=D title=T
// --bmp writes the packed DIB behind a 14-byte file header; --ppm writes the
// device bitmap as a binary PPM, top row first. A load without a picture is
// said on stderr in the viewer's words. Exit status 0 done, 1 an output not
// written, 2 a usage error (an output that is the file read among them), 3
// an output with nothing to hold.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dib/dib.h"
#include "platform/platform.h"
#include "shell/shell.h"
#include "shell/show_state.h"

namespace {

constexpr int WRITE_FAILED = 1;
constexpr int USAGE_ERROR = 2;
constexpr int NOTHING_TO_WRITE = 3;
constexpr const char* USAGE = "usage: vistrel-dump [--bmp OUT.bmp] [--ppm OUT.ppm] [--] FILE\n";

// An output file being written. A regular file (or a name not yet taken)
// is written to a new file beside it, which replaces it by a rename only
// once every byte and the close succeeded: a failed write leaves the old
// file as it was and no part of the new one. Named through a link, the
// file the link leads to is replaced and the link stays. A device or a pipe
// (/dev/full, /dev/stdout) is written in place, as there is nothing to
// rename over it.
class Output {
public:
    explicit Output(const char* path) : path_(path) {
        struct stat named {};
        if (::stat(path, &named) == 0 && !S_ISREG(named.st_mode)) {
            file_ = std::fopen(path, "wb");
            if (!file_) error_ = errno;
            return;
        }
        target_ = path;
        if (char* real = ::realpath(path, nullptr)) {
            target_ = real;
            std::free(real);
        }
        const size_t slash = target_.rfind('/');
        temporary_ = (slash == std::string::npos ? std::string() : target_.substr(0, slash + 1)) + ".vistrel-dump-XXXXXX";
        const int fd = ::mkstemp(temporary_.data());
        if (fd < 0) {
            error_ = errno;
            temporary_.clear();
            return;
        }
        // The permissions a file the tool made anew would have, or the old
        // file's own.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, S_ISREG(named.st_mode) ? (named.st_mode & 07777) : (0666 & ~mask));
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            error_ = errno;
            ::close(fd);
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() {
        if (file_) std::fclose(file_);
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
    }

    void Write(const void* data, size_t size) {
        if (!file_ || error_) return;
        if (std::fwrite(data, 1, size, file_) != size) error_ = errno ? errno : EIO;
    }
    void PutLE(uint32_t v, int bytes) {
        uint8_t b[4];
        for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
        Write(b, static_cast<size_t>(bytes));
    }
    // Closes the file and puts it in place; false, with the reason on
    // stderr and the old file untouched, when any of it could not be written.
    bool Finish() {
        if (file_) {
            errno = 0;
            if (std::fflush(file_) != 0 && !error_) error_ = errno ? errno : EIO;
            errno = 0;
            const bool closed = std::fclose(file_) == 0;
            file_ = nullptr;
            if (!closed && !error_) error_ = errno ? errno : EIO;
        }
        if (!error_ && !temporary_.empty()) {
            if (::rename(temporary_.c_str(), target_.c_str()) == 0) temporary_.clear();
            else error_ = errno;
        }
        if (error_) std::fprintf(stderr, "vistrel-dump: could not write %s: %s\n", EscapedName(path_).c_str(), std::strerror(error_));
        return error_ == 0;
    }

private:
    const char* path_;
    std::string target_;     // the file replaced: path_ with its links resolved
    std::string temporary_;  // the new file beside it until renamed; empty once renamed or never made
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

bool WritePackedDibAsBmp(const char* path) {
    HGLOBAL packed = Show.CurrentImage.packedDib;
    auto* p = static_cast<const uint8_t*>(GlobalLock(packed));
    if (!p) {
        std::fprintf(stderr, "vistrel-dump: could not write %s: the picture cannot be read\n", EscapedName(path).c_str());
        return false;
    }
    DWORD size = GlobalSize(packed);
    Output out(path);
    BITMAPINFOHEADER h{};
    std::memcpy(&h, p, size < sizeof h ? size : sizeof h);
    out.PutLE(0x4D42, 2);
    out.PutLE(14 + size, 4);
    out.PutLE(0, 4);
    out.PutLE(14 + h.biSize + DibColorTableSize(&h), 4);
    out.Write(p, size);
    GlobalUnlock(packed);
    return out.Finish();
}

bool WriteDeviceBitmapAsPpm(const char* path) {
    int w = 0, h = 0;
    const uint32_t* px = platform::BitmapPixels(Show.CurrentImage.deviceBitmap, &w, &h);
    if (!px) {
        std::fprintf(stderr, "vistrel-dump: could not write %s: the bitmap cannot be read\n", EscapedName(path).c_str());
        return false;
    }
    Output out(path);
    char head[64];
    int headLength = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", w, h);
    out.Write(head, static_cast<size_t>(headLength));
    std::string row(static_cast<size_t>(w) * 3, '\0');
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = px + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<char>((src[x] >> 16) & 0xFF);
            row[3 * x + 1] = static_cast<char>((src[x] >> 8) & 0xFF);
            row[3 * x + 2] = static_cast<char>(src[x] & 0xFF);
        }
        out.Write(row.data(), row.size());
    }
    return out.Finish();
}


// A usage error: what was wrong, in the viewer's words, and the usage.
int Refuse(const std::string& why) {
    std::fprintf(stderr, "vistrel-dump: %s\n%s", why.c_str(), USAGE);
    return USAGE_ERROR;
}

// Whether the two names lead to one file (the same device and inode, through
// any link or spelling); false while the output does not exist yet.
bool SameFile(const char* a, const char* b) {
    struct stat sa {}, sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int main(int argc, char** argv) {
    const char* bmpOut = nullptr;
    const char* ppmOut = nullptr;
    const char* file = nullptr;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        if (optionsEnded || word[0] != '-') {
            if (file) return Refuse(std::string("one file at a time, not also '") + EscapedName(word) + "'");
            file = word;
            continue;
        }
        if (std::strcmp(word, "--") == 0) {
            optionsEnded = true;
            continue;
        }
        // Asked for, the usage is the answer, not an error. As in the
        // viewer, the first option that decides what the tool does decides.
        if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(word, "--version") == 0) {
            std::printf("vistrel-dump %s\n", VISTREL_VERSION);
            return 0;
        }
        const char* equals = std::strchr(word, '=');
        const std::string shown = equals ? std::string(word, static_cast<size_t>(equals - word)) : std::string(word);
        const char** out = shown == "--bmp" ? &bmpOut : shown == "--ppm" ? &ppmOut : nullptr;
        if (!out) return Refuse("unknown option '" + EscapedName(shown.c_str()) + "'");
        if (*out) return Refuse("option '" + shown + "' given twice");
        if (equals) {
            *out = equals + 1;
        } else if (i + 1 < argc) {
            *out = argv[++i];
        } else {
            return Refuse("option '" + shown + "' needs a value");
        }
        if (**out == '\0') return Refuse("option '" + shown + "' needs a value");
    }
    if (!file) return Refuse("no file named");
    if (std::strlen(file) >= sizeof Show.currentFileName) {
        std::fprintf(stderr, "vistrel-dump: name too long\n");
        return USAGE_ERROR;
    }
    // Refused before anything is opened for writing: the load would read
    // the file the first output had already replaced.
    for (const char* out : {bmpOut, ppmOut}) {
        if (out && SameFile(out, file)) {
            std::fprintf(stderr, "vistrel-dump: %s is the file to read; it is not written over\n", EscapedName(out).c_str());
            return USAGE_ERROR;
        }
    }

    platform::UseDisplay(platform::DisplayKind::Headless);
    // The tool loads its one file itself, to see the loader's result.
    constexpr HINSTANCE INSTANCE = 1;
    RegisterViewerClass(INSTANCE, ToolWindowProc, "VistrelDump");
    HWND window = CreateViewerWindow(INSTANCE, "VistrelDump");

    std::strcpy(Show.currentFileName, file);
    int16_t result = LoadChosenFile(window);
    if (!result) std::fprintf(stderr, "vistrel-dump: %s: %s\n", EscapedName(file).c_str(), WhyNoPicture(file, Show.loadFailure));
    // The device bitmap whole, as a blit of all of it would have it (the
    // rows of an uncompressed picture are converted when first drawn): the
    // tool's run is the whole load, whatever it is asked to write.
    if (Show.CurrentImage.deviceBitmap) platform::BitmapPixels(Show.CurrentImage.deviceBitmap, nullptr, nullptr);

    BITMAPINFOHEADER info{};
    bool held = GetDibInfo(Show.CurrentImage.headerBlock, &info) != 0;
    // The picture's colour table: a palette made for a picture without one
    // (24 bits) is the display's business, not the file's.
    WORD entries = 0;
    if (Show.CurrentImage.palette && held && info.biBitCount <= 8)
        GetObject(Show.CurrentImage.palette, sizeof entries, &entries);
    char title[4096] = "";
    GetWindowText(window, title, sizeof title);

    std::printf("result=%d present=%d ", result, Show.CurrentImage.imagePresent);
    if (held)
        std::printf("width=%d height=%d bits=%u compression=%u colors=%u sizeimage=%u ", info.biWidth,
                    info.biHeight, info.biBitCount, info.biCompression, info.biClrUsed, info.biSizeImage);
    else
        std::printf("width=- height=- bits=- compression=- colors=- sizeimage=- ");
    std::printf("palette=%u bitmap=%d title=%s\n", entries, Show.CurrentImage.deviceBitmap ? 1 : 0,
                EscapedName(title).c_str());
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "vistrel-dump: could not write the standard output: %s\n", std::strerror(errno));
        std::_Exit(WRITE_FAILED);
    }

    // A file size limit makes the write fail rather than end the tool with
    // the file cut short.
    std::signal(SIGXFSZ, SIG_IGN);
    bool written = true;
    bool nothing = false;
    // An output asked for that the load left nothing for is said, and has a
    // status of its own: an older file of that name is not this run's.
    auto missing = [&](const char* path, const char* what) {
        std::fprintf(stderr, "vistrel-dump: nothing written to %s: %s\n", EscapedName(path).c_str(), what);
        nothing = true;
    };
    if (bmpOut) {
        if (!Show.CurrentImage.packedDib) missing(bmpOut, "no picture was loaded");
        else written = WritePackedDibAsBmp(bmpOut) && written;
    }
    if (ppmOut) {
        if (!Show.CurrentImage.deviceBitmap) missing(ppmOut, Show.CurrentImage.packedDib ? "no bitmap was made" : "no picture was loaded");
        else written = WriteDeviceBitmapAsPpm(ppmOut) && written;
    }
    // The picture is released with the process: a whole-process timing
    // should not pay for freeing it.
    std::_Exit(!written ? WRITE_FAILED : nothing ? NOTHING_TO_WRITE : 0);
}
