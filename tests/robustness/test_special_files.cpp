// SPDX-License-Identifier: MIT
// Names that are not regular files: a FIFO nothing writes to, a socket, a
// device, a folder. None is a picture: opening one never waits, the load is
// a turn without a picture, and the show goes on.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "dib/dib.h"
#include "robustness/fixtures.h"
#include "shell/shell.h"
#include "shell/show_state.h"
#include "shell/shell_internal.h"

namespace robustness {
namespace {

using testsupport::ScratchDir;
using testsupport::WriteFile;

// A FIFO with a writer that waits for a reader. Whenever anything opens the
// FIFO to read, the writer wakes, notes it and closes at once, so that the
// reader sees the end of the data instead of blocking for good.
class UnfedFifo {
public:
    explicit UnfedFifo(const std::string& path) : path(path) {
        made = ::mkfifo(path.c_str(), 0600) == 0;
        if (made) writer = std::thread([this] {
            while (!releasing) {
                int fd = ::open(this->path.c_str(), O_WRONLY);  // waits for a reader
                if (!releasing) opened = true;
                if (fd >= 0) ::close(fd);
            }
        });
    }
    ~UnfedFifo() {
        if (!made) return;
        releasing = true;
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);  // lets the writer go
        writer.join();
        if (fd >= 0) ::close(fd);
    }
    UnfedFifo(const UnfedFifo&) = delete;
    UnfedFifo& operator=(const UnfedFifo&) = delete;

    bool made = false;
    std::atomic<bool> opened{false};  // something opened it to read

private:
    std::string path;
    std::thread writer;
    std::atomic<bool> releasing{false};
};

// A listening socket of the local domain at path.
class LocalSocket {
public:
    explicit LocalSocket(const std::string& path) {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        made = fd >= 0 && path.size() < sizeof address.sun_path;
        if (made) {
            std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
            made = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0;
        }
    }
    ~LocalSocket() {
        if (fd >= 0) ::close(fd);
    }
    LocalSocket(const LocalSocket&) = delete;
    LocalSocket& operator=(const LocalSocket&) = delete;

    bool made = false;

private:
    int fd = -1;
};

class SpecialFiles : public testsupport::ShowTest {};

TEST_F(SpecialFiles, OnlyRegularFilesOpen) {
    for (const char* extension : {".gif", ".bmp", ".pcx", ".tga"}) {
        std::string dir = ScratchDir();
        UnfedFifo fifo(dir + "/fifo" + extension);
        ASSERT_TRUE(fifo.made);
        LocalSocket socket(dir + "/sock" + extension);
        ASSERT_TRUE(socket.made);
        std::filesystem::create_directory(dir + "/folder" + extension);
        std::string device = dir + "/null" + extension;
        std::filesystem::create_symlink("/dev/null", device);
        std::string regular = WriteFile(std::string("real") + extension, {7});
        std::string link = dir + "/link" + extension;
        std::filesystem::create_symlink(regular, link);

        for (const std::string name : {"fifo", "sock", "folder", "null"}) {
            std::string path = dir + "/" + name + extension;
            OFSTRUCT of;
            EXPECT_EQ(OpenFile(path.c_str(), &of, OF_EXIST), HFILE_ERROR) << path;
            EXPECT_EQ(OpenFile(path.c_str(), &of, OF_READ), HFILE_ERROR) << path;
            EXPECT_EQ(platform::OpenByteStream(path.c_str()), nullptr) << path;
        }
        EXPECT_FALSE(fifo.opened) << "the FIFO was never opened to read";

        OFSTRUCT of;
        EXPECT_GT(OpenFile(link.c_str(), &of, OF_EXIST), 0) << "a link to a regular file is one";
        HFILE f = OpenFile(link.c_str(), &of, OF_READ);
        ASSERT_NE(f, HFILE_ERROR);
        uint8_t byte = 0;
        EXPECT_EQ(_lread(f, &byte, 1), 1u);
        EXPECT_EQ(byte, 7);
        _lclose(f);
        std::FILE* stream = platform::OpenByteStream(link.c_str());
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(std::fgetc(stream), 7);
        platform::CloseByteStream(stream);
    }
}

// Each format's FIFO between good pictures, the first slide a FIFO too:
// every load returns, without a picture, and the show steps on to the next.
TEST_F(SpecialFiles, AFifoIsATurnWithoutAPicture) {
    std::string dir = ScratchDir();
    std::string good = WriteFile("good.bmp", BmpFile(8, 8, 8));
    std::vector<std::unique_ptr<UnfedFifo>> fifos;
    std::vector<std::string> names;
    for (const char* extension : {".gif", ".bmp", ".pcx", ".tga", ".dib"}) {
        names.push_back(dir + "/x" + extension);
        fifos.push_back(std::make_unique<UnfedFifo>(names.back()));
        ASSERT_TRUE(fifos.back()->made);
        names.push_back(good);
    }
    std::vector<char*> argv = {nullptr};
    for (std::string& n : names) argv.push_back(n.data());
    argv.push_back(nullptr);
    Show.programArgs = argv.data();
    Show.programArgCount = static_cast<int>(names.size()) + 1;
    Show.listMode = 1;
    Show.slideCount = static_cast<int16_t>(names.size());

    HWND window = MakeLoadWindow();
    ASSERT_NE(window, 0);
    for (int16_t i = 0; i < Show.slideCount; ++i) {
        SelectSlide(window, i);
        EXPECT_EQ(Show.CurrentImage.imagePresent, i % 2) << names[i];
    }
    DestroyWindow(window);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {  // its quit message among them
    }

    // The whole show from the program entry: 10 s a slide.
    DWORD start = GetTickCount();
    EXPECT_EQ(VistrelMain(1, Show.programArgCount, argv.data(), SW_SHOWNORMAL), 0);
    EXPECT_EQ(Show.slideIndex, Show.slideCount);
    EXPECT_EQ(GetTickCount() - start, static_cast<DWORD>(Show.slideCount) * SLIDE_INTERVAL_MS);
    for (const auto& fifo : fifos) EXPECT_FALSE(fifo->opened);
}

// The numbered probe finds the same files: a FIFO is no candidate.
TEST_F(SpecialFiles, TheNumberedProbeSkipsAFifo) {
    WorkingFolder here(ScratchDir());
    WriteFile("pic.bmp", BmpFile(4, 4, 8));
    UnfedFifo fifo(ScratchDir() + "/0pic.bmp");
    ASSERT_TRUE(fifo.made);
    char base[] = "pic";
    char* argv[] = {nullptr, base, nullptr};
    Show.programArgs = argv;
    EXPECT_EQ(ProbeNumberedNames(), 1);
    EXPECT_FALSE(fifo.opened);
}

}  // namespace
}  // namespace robustness
