// SPDX-License-Identifier: MIT
// vistrel-dump [--bmp OUT.bmp] [--ppm OUT.ppm] FILE
//
// Loads FILE with the viewer's own loader choice and loaders on the headless
// display and prints one line:
//   result=R present=P width=W height=H bits=B compression=C colors=N
//   sizeimage=S palette=E bitmap=D title=T
// --bmp writes the packed DIB behind a 14-byte file header; --ppm writes the
// device bitmap as a binary PPM, top row first. Exit status 0 done, 1 an
// output not written, 2 a usage error, 3 an output with nothing to hold.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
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
constexpr const char* USAGE = "usage: vistrel-dump [--bmp OUT.bmp] [--ppm OUT.ppm] FILE\n";

// An output file being written: every write and the close are checked, and
// a file not written whole is removed, so that nothing cut short is left
// looking like this run's output.
class Output {
public:
    explicit Output(const char* path) : path_(path), file_(std::fopen(path, "wb")) {
        if (!file_) {
            error_ = errno;
            return;
        }
        // Only a regular file of that name is removed when cut short: never
        // a device (/dev/full) or a pipe, nor what a link points to.
        removable_ = ::fstat(fileno(file_), &opened_) == 0 && S_ISREG(opened_.st_mode) && NamesTheOpenedFile();
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() {
        if (file_) std::fclose(file_);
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
    // Closes the file; false, with the file removed and the reason on
    // stderr, when any of it could not be written.
    bool Finish() {
        if (file_) {
            errno = 0;
            if (std::fflush(file_) != 0 && !error_) error_ = errno ? errno : EIO;
            // The name is checked again just before it goes, while the file
            // is still open (so its inode cannot have been reused): another
            // file renamed to it since the open is left alone.
            if (error_) RemoveIfStillOurs();
            errno = 0;
            const bool closed = std::fclose(file_) == 0;
            file_ = nullptr;
            if (!closed && !error_) {
                error_ = errno ? errno : EIO;
                RemoveIfStillOurs();
            }
        }
        if (error_) std::fprintf(stderr, "vistrel-dump: could not write %s: %s\n", path_, std::strerror(error_));
        return error_ == 0;
    }

private:
    // The name still leads straight (no link) to the regular file opened.
    bool NamesTheOpenedFile() const {
        struct stat named {};
        return ::lstat(path_, &named) == 0 && S_ISREG(named.st_mode) && named.st_ino == opened_.st_ino &&
               named.st_dev == opened_.st_dev;
    }
    void RemoveIfStillOurs() {
        if (removable_ && NamesTheOpenedFile()) ::unlink(path_);
        removable_ = false;
    }

    const char* path_;
    std::FILE* file_;
    int error_ = 0;
    bool removable_ = false;
    struct stat opened_ {};
};

bool WritePackedDibAsBmp(const char* path) {
    HGLOBAL packed = Show.CurrentImage.packedDib;
    auto* p = static_cast<const uint8_t*>(GlobalLock(packed));
    if (!p) {
        std::fprintf(stderr, "vistrel-dump: could not write %s: the picture cannot be read\n", path);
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
        std::fprintf(stderr, "vistrel-dump: could not write %s: the bitmap cannot be read\n", path);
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

// The title as one line that can be read back: a control character or a
// backslash becomes a backslash escape (\n, \t, \r, \\ or \xHH); every
// other byte, UTF-8 included, stands as it is.
std::string EscapedTitle(const char* title) {
    std::string out;
    for (const char* c = title; *c; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        switch (byte) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                out += hex;
            } else {
                out += *c;
            }
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const char* bmpOut = nullptr;
    const char* ppmOut = nullptr;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        // Asked for, the usage is the answer, not an error.
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("vistrel-dump %s\n", VISTREL_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--bmp") == 0 && i + 1 < argc) {
            bmpOut = argv[++i];
        } else if (std::strcmp(argv[i], "--ppm") == 0 && i + 1 < argc) {
            ppmOut = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            file = nullptr;
            break;
        } else if (!file) {
            file = argv[i];
        } else {
            file = nullptr;
            break;
        }
    }
    if (!file) {
        std::fputs(USAGE, stderr);
        return USAGE_ERROR;
    }
    if (std::strlen(file) >= sizeof Show.currentFileName) {
        std::fprintf(stderr, "vistrel-dump: name too long\n");
        return USAGE_ERROR;
    }

    platform::UseDisplay(platform::DisplayKind::Headless);
    // The tool loads its one file itself, to see the loader's result.
    constexpr HINSTANCE INSTANCE = 1;
    RegisterViewerClass(INSTANCE, ToolWindowProc, "VistrelDump");
    HWND window = CreateViewerWindow(INSTANCE, "VistrelDump");

    std::strcpy(Show.currentFileName, file);
    int16_t result = LoadChosenFile(window);
    // The device bitmap whole, as a blit of all of it would have it (the
    // rows of an uncompressed picture are converted when first drawn): the
    // tool's run is the whole load, whatever it is asked to write.
    if (Show.CurrentImage.deviceBitmap) platform::BitmapPixels(Show.CurrentImage.deviceBitmap, nullptr, nullptr);

    BITMAPINFOHEADER info{};
    bool held = GetDibInfo(Show.CurrentImage.headerBlock, &info) != 0;
    WORD entries = 0;
    if (Show.CurrentImage.palette) GetObject(Show.CurrentImage.palette, sizeof entries, &entries);
    char title[4096] = "";
    GetWindowText(window, title, sizeof title);

    std::printf("result=%d present=%d ", result, Show.CurrentImage.imagePresent);
    if (held)
        std::printf("width=%d height=%d bits=%u compression=%u colors=%u sizeimage=%u ", info.biWidth,
                    info.biHeight, info.biBitCount, info.biCompression, info.biClrUsed, info.biSizeImage);
    else
        std::printf("width=- height=- bits=- compression=- colors=- sizeimage=- ");
    std::printf("palette=%u bitmap=%d title=%s\n", entries, Show.CurrentImage.deviceBitmap ? 1 : 0,
                EscapedTitle(title).c_str());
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
        std::fprintf(stderr, "vistrel-dump: nothing written to %s: %s\n", path, what);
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
