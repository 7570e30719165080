// SPDX-License-Identifier: MIT
// The decode tool's one line and its two output files, run as a process.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bmp/bmp_builder.h"
#include "support/picture_writers.h"
#include "support/test_support.h"

namespace {

using testsupport::BmpBytes;
using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::ShowTest;
using testsupport::WriteFile;

struct DumpRun {
    int status;
    std::string out;
    std::string err;
};

// The tool run through the shell; before, shell commands of the test's own
// (a file size limit, say).
DumpRun Dump(const std::string& args, const std::string& before = "") {
    const std::string errFile = testsupport::ScratchDir() + "/dump-stderr.txt";
    std::string command = before + std::string(VISTREL_DUMP) + " " + args + " 2>" + errFile;
    DumpRun r{-1, "", ""};
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    Bytes err = ReadFileBytes(errFile);
    r.err.assign(err.begin(), err.end());
    return r;
}

// A 24-bit picture of w x h: its PPM is 3 w h bytes and a short header.
Bytes TrueColourBmp(int w, int h) {
    const uint32_t row = static_cast<uint32_t>((w * 3 + 3) / 4 * 4);
    return BmpBytes().fileHeader(0).info(w, h, 24, 0, 0, row * h).fill(row * h, 0x5A).bytes;
}

class VistrelDump : public ShowTest {};

TEST_F(VistrelDump, PrintsTheLoadAndWritesThePictureTwice) {
    // 3 x 2 at 8 bits: colour 1 is (r 10, g 20, b 30), colour 0 black.
    Bytes pixels = {1, 0, 1, 0, 0, 1, 0, 0};
    Bytes file = BmpBytes().fileHeader(14 + 40 + 8).info(3, 2, 8, 0, 2, 8).raw({0, 0, 0, 0, 30, 20, 10, 0})
                     .raw(pixels).bytes;
    std::string dir = testsupport::ScratchDir();
    std::string in = WriteFile("Pic.bmp", file);
    DumpRun r = Dump("--bmp " + dir + "/out.bmp --ppm " + dir + "/out.ppm " + in);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "result=1 present=1 width=3 height=2 bits=8 compression=0 colors=2 sizeimage=8 palette=2 "
              "bitmap=1 title=PIC.BMP\n");
    Bytes bmp = ReadFileBytes(dir + "/out.bmp");
    ASSERT_EQ(bmp.size(), file.size());
    EXPECT_EQ(bmp[2] | bmp[3] << 8, static_cast<int>(file.size())) << "bfSize";
    EXPECT_EQ(Bytes(bmp.begin() + 6, bmp.end()), Bytes(file.begin() + 6, file.end()))
        << "the packed DIB behind a file header";
    Bytes ppm = ReadFileBytes(dir + "/out.ppm");
    std::string head = "P6\n3 2\n255\n";
    ASSERT_EQ(ppm.size(), head.size() + 18);
    EXPECT_EQ(std::string(ppm.begin(), ppm.begin() + head.size()), head);
    // Top row first: the file's second row (0, 1, 0).
    Bytes top(ppm.begin() + head.size(), ppm.begin() + head.size() + 9);
    EXPECT_EQ(top, (Bytes{0, 0, 0, 10, 20, 30, 0, 0, 0}));
}

// The tool reads PNG and JPEG as the viewer does (its build links libpng
// and libjpeg in whole): a palette PNG is 8 bits, a portrait JPEG turned.
TEST_F(VistrelDump, ReadsPngAndJpeg) {
    testsupport::PngSpec png;
    png.colorType = 3;  // palette
    png.bitDepth = 4;
    EXPECT_EQ(Dump(WriteFile("p.png", testsupport::WritePng(png, 5, 3))).out,
              "result=1 present=1 width=5 height=3 bits=8 compression=0 colors=256 sizeimage=24 palette=256 "
              "bitmap=1 title=P.PNG\n");
    testsupport::JpegSpec jpeg;
    jpeg.orientation = 6;
    EXPECT_EQ(Dump(WriteFile("j.jpeg", testsupport::WriteJpeg(jpeg, 9, 4))).out,
              "result=1 present=1 width=4 height=9 bits=24 compression=0 colors=0 sizeimage=108 palette=0 "
              "bitmap=1 title=J.JPEG\n");
}

TEST_F(VistrelDump, ALongHeaderPrintsThePackedDibsFortyByteValues) {
    // A top-down 5-6-5 picture behind a 124-byte header: the line and the
    // written file show the 40-byte header, the masks behind it, positive
    // height and rows bottom-up.
    Bytes file = BmpBytes().fileHeader(14 + 124).longInfo(124, 1, -2, 16, BI_BITFIELDS, 0, {0xF800, 0x07E0, 0x001F, 0})
                     .raw({0x00, 0xF8, 0, 0, 0x1F, 0x00, 0, 0}).bytes;
    std::string dir = testsupport::ScratchDir();
    DumpRun r = Dump("--bmp " + dir + "/out.bmp " + WriteFile("v5.bmp", file));
    EXPECT_EQ(r.out,
              "result=1 present=1 width=1 height=2 bits=16 compression=3 colors=0 sizeimage=8 palette=0 "
              "bitmap=1 title=V5.BMP\n");
    Bytes bmp = ReadFileBytes(dir + "/out.bmp");
    ASSERT_EQ(bmp.size(), 14u + 40 + 12 + 8);
    EXPECT_EQ(bmp[10], 14 + 40 + 12) << "bfOffBits";
    EXPECT_EQ(bmp[14], 40);
    EXPECT_EQ(Bytes(bmp.begin() + 54, bmp.begin() + 58), (Bytes{0x00, 0xF8, 0, 0})) << "the red mask";
    EXPECT_EQ(Bytes(bmp.begin() + 66, bmp.end()), (Bytes{0x1F, 0x00, 0, 0, 0x00, 0xF8, 0, 0}));
}

TEST_F(VistrelDump, ANameThatCannotBeLoaded) {
    DumpRun r = Dump(testsupport::ScratchDir() + "/missing.gif");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 20), "result=0 present=0 w");
    EXPECT_NE(r.out.find("width=- height=- bits=- compression=- colors=- sizeimage=- palette=0 bitmap=0"),
              std::string::npos);
}

TEST_F(VistrelDump, AnOutputFileThatCannotBeWrittenFailsTheRun) {
    Bytes file = BmpBytes().fileHeader(14 + 40 + 8 + 4).info(1, 1, 8, 0, 2, 4).raw({0, 0, 0, 0, 9, 9, 9, 0})
                     .raw({1, 0, 0, 0}).bytes;
    std::string in = WriteFile("one.bmp", file);
    std::string nowhere = testsupport::ScratchDir() + "/no-such-folder/out";
    for (const char* option : {"--bmp", "--ppm"}) {
        DumpRun r = Dump(std::string(option) + " " + nowhere + " " + in);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_EQ(r.out.substr(0, 19), "result=1 present=1 ") << option << ": the line is still printed";
    }
}

// Said as the viewer says them, each with the usage after it.
TEST_F(VistrelDump, UsageErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "no file named"},
        {"--frobnicate x.bmp", "unknown option '--frobnicate'"},
        {"--frobnicate=3 x.bmp", "unknown option '--frobnicate'"},
        {"-q x.bmp", "unknown option '-q'"},
        {"a.bmp b.bmp", "one file at a time, not also 'b.bmp'"},
        {"--bmp a.bmp --bmp b.bmp x.gif", "option '--bmp' given twice"},
        {"--ppm=a.ppm --ppm b.ppm x.gif", "option '--ppm' given twice"},
        {"x.gif --bmp", "option '--bmp' needs a value"},
    };
    for (auto [args, why] : cases) {
        DumpRun r = Dump(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(r.err, std::string("vistrel-dump: ") + why + "\nusage: vistrel-dump [--bmp OUT.bmp] [--ppm OUT.ppm] [--] FILE\n")
            << args;
    }
    // After "--" a name that begins with '-' is the file.
    const std::string dir = testsupport::ScratchDir();
    WriteFile("-x.bmp", TrueColourBmp(2, 2));
    DumpRun dashed = Dump("--bmp " + dir + "/out.bmp -- -x.bmp", "cd " + dir + " && ");
    EXPECT_EQ(dashed.status, 0) << dashed.err;
    EXPECT_EQ(dashed.out.substr(0, 19), "result=1 present=1 ");
}

// The input is never an output, however it is named: refused with status 2
// before anything is written, the file as it was.
TEST_F(VistrelDump, AnOutputThatIsTheInputIsRefused) {
    const std::string dir = testsupport::ScratchDir();
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                       0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3B};
    const std::string in = WriteFile("in.gif", gif);
    ASSERT_EQ(::link(in.c_str(), (dir + "/hard.gif").c_str()), 0);
    ASSERT_EQ(::symlink(in.c_str(), (dir + "/soft.gif").c_str()), 0);
    for (const std::string& out : {in, dir + "/./in.gif", dir + "/hard.gif", dir + "/soft.gif"}) {
        for (const char* option : {"--bmp", "--ppm"}) {
            DumpRun r = Dump(std::string(option) + " " + out + " " + in);
            EXPECT_EQ(r.status, 2) << option << " " << out;
            EXPECT_EQ(r.out, "") << "nothing is loaded either";
            EXPECT_NE(r.err.find("is the file to read"), std::string::npos) << r.err;
            EXPECT_EQ(ReadFileBytes(in), gif) << option << " " << out;
        }
    }
    EXPECT_EQ(Dump("--bmp " + dir + "/out.bmp " + dir + "/soft.gif").status, 0) << "another output is written";
}

// The viewer's reasons, for the same files; a picture named as another
// format is read as what its bytes are, as in the viewer.
TEST_F(VistrelDump, ALoadWithoutAPictureIsSaidInTheViewersWords) {
    const std::string dir = testsupport::ScratchDir();
    std::filesystem::create_directories(dir + "/folder.bmp");
    const std::pair<std::string, const char*> cases[] = {
        {dir + "/missing.gif", "not found"},
        {dir + "/folder.bmp", "not a regular file"},
        {WriteFile("empty.jpg", {}), "empty"},
        {WriteFile("notes.png", Bytes(40, 'x')), "not a picture Vistrel reads"},
        {WriteFile("cut.bmp", {'B', 'M', 0x46, 0}), "cut short"},
    };
    for (const auto& [name, why] : cases) {
        DumpRun r = Dump("'" + name + "'");
        EXPECT_EQ(r.status, 0) << name;
        EXPECT_EQ(r.out.substr(0, 19), "result=0 present=0 ") << name;
        EXPECT_EQ(r.err, "vistrel-dump: " + name + ": " + why + "\n");
    }
    testsupport::PngSpec png;
    DumpRun wrong = Dump(WriteFile("web.jpg", testsupport::WritePng(png, 3, 2)));
    EXPECT_EQ(wrong.out.substr(0, 38), "result=1 present=1 width=3 height=2 bi") << wrong.err;
    EXPECT_EQ(wrong.err, "");
}

TEST_F(VistrelDump, HelpAndVersionAreAnswersNotErrors) {
    for (const char* ask : {"--help", "-h", "x.bmp --help"}) {
        DumpRun r = Dump(ask);
        EXPECT_EQ(r.status, 0) << ask;
        EXPECT_EQ(r.out, "usage: vistrel-dump [--bmp OUT.bmp] [--ppm OUT.ppm] [--] FILE\n") << ask;
    }
    DumpRun v = Dump("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("vistrel-dump ") + VISTREL_VERSION + "\n");
}


bool IsCharacterDevice(const char* path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

TEST_F(VistrelDump, AnOutputNotWrittenWholeIsRemovedAndNamed) {
    // 100 x 100: the PPM is 30 KB, the BMP 30 KB, both past 16 KB.
    std::string in = WriteFile("big.bmp", TrueColourBmp(100, 100));
    std::string dir = testsupport::ScratchDir();
    for (const char* option : {"--bmp", "--ppm"}) {
        SCOPED_TRACE(option);
        DumpRun full = Dump(std::string(option) + " /dev/full " + in);
        EXPECT_EQ(full.status, 1);
        EXPECT_NE(full.err.find("could not write /dev/full"), std::string::npos) << full.err;
        EXPECT_TRUE(IsCharacterDevice("/dev/full")) << "a device is not removed";

        // The file system fills up (a file size limit of 16 KB) after the
        // first rows: nothing of the cut file is left, and an older file of
        // that name stays as it was.
        std::string out = dir + "/cut.out";
        std::filesystem::remove(out);
        DumpRun cut = Dump(std::string(option) + " " + out + " " + in, "ulimit -f 32; ");
        EXPECT_EQ(cut.status, 1);
        EXPECT_NE(cut.err.find("could not write " + out), std::string::npos) << cut.err;
        EXPECT_FALSE(testsupport::FileExists(out)) << "a cut file is left";
        EXPECT_EQ(cut.out.substr(0, 19), "result=1 present=1 ");
        WriteFile("cut.out", Bytes{'o', 'l', 'd'});
        EXPECT_EQ(Dump(std::string(option) + " " + out + " " + in, "ulimit -f 32; ").status, 1);
        EXPECT_EQ(ReadFileBytes(out), (Bytes{'o', 'l', 'd'})) << "the old file is lost";

        DumpRun whole = Dump(std::string(option) + " " + out + " " + in, "ulimit -f 1024; ");
        EXPECT_EQ(whole.status, 0) << whole.err;
        EXPECT_GT(ReadFileBytes(out).size(), 30000u);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3) << "a new file is left beside it";
    }
    // Named through a link, the output replaces what the link leads to only
    // when whole: the link and its file both stay as they were.
    std::string target = WriteFile("target.out", Bytes{1, 2, 3}), link = dir + "/link.out";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    DumpRun linked = Dump("--ppm " + link + " " + in, "ulimit -f 32; ");
    EXPECT_EQ(linked.status, 1);
    EXPECT_NE(linked.err.find("could not write " + link), std::string::npos) << linked.err;
    struct stat st {};
    EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link is removed";
    EXPECT_TRUE(::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) << "what the link leads to is removed";
    EXPECT_EQ(ReadFileBytes(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(Dump("--ppm " + link + " " + in).status, 0);
    EXPECT_TRUE(::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << "the link is replaced";
    EXPECT_GT(ReadFileBytes(target).size(), 30000u);
    DumpRun line = Dump(in + " >/dev/full");
    EXPECT_EQ(line.status, 1) << "the line itself not written";
    EXPECT_NE(line.err.find("standard output"), std::string::npos) << line.err;
}

TEST_F(VistrelDump, AFileSystemThatFillsUpLeavesNoCutFile) {
    std::string mount = testsupport::ScratchDir() + "/small-fs";
    std::filesystem::create_directories(mount);
    if (::geteuid() != 0 || std::system(("mount -t tmpfs -o size=16k tmpfs " + mount + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here (needs root and mount)";
    std::string in = WriteFile("big.bmp", TrueColourBmp(100, 100));
    for (const char* option : {"--bmp", "--ppm"}) {
        std::string out = mount + "/out";
        DumpRun r = Dump(std::string(option) + " " + out + " " + in);
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_NE(r.err.find("could not write " + out + ": No space left on device"), std::string::npos)
            << option << ": " << r.err;
        EXPECT_FALSE(testsupport::FileExists(out)) << option;
    }
    // The file written over was the one to read: refused before any writing,
    // it is the picture it was.
    const Bytes small = TrueColourBmp(4, 4);
    const std::string copy = mount + "/in.bmp";
    std::filesystem::copy_file(WriteFile("small.bmp", small), copy);
    EXPECT_EQ(Dump("--bmp " + copy + " " + copy).status, 2);
    EXPECT_EQ(ReadFileBytes(copy), small);
    // An older output on the full disk stays whole when the new one fails.
    std::filesystem::remove(copy);
    const std::string old = mount + "/old.ppm";
    {
        std::FILE* f = std::fopen(old.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(small.data(), 1, small.size(), f);
        std::fclose(f);
    }
    DumpRun r = Dump("--ppm " + old + " " + in);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(ReadFileBytes(old), small);
    EXPECT_EQ(std::system(("umount " + mount).c_str()), 0);
}

TEST_F(VistrelDump, NothingToWriteIsSaidAndHasAStatusOfItsOwn) {
    std::string dir = testsupport::ScratchDir();
    // Older outputs of those names stay as they were, and the status says
    // they are not this run's.
    std::string oldBmp = WriteFile("old.bmp", {'o', 'l', 'd'});
    std::string oldPpm = WriteFile("old.ppm", {'o', 'l', 'd'});
    DumpRun missing = Dump("--bmp " + oldBmp + " --ppm " + oldPpm + " " + dir + "/missing.gif");
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("nothing written to " + oldBmp + ": no picture was loaded"), std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("nothing written to " + oldPpm), std::string::npos) << missing.err;
    EXPECT_EQ(ReadFileBytes(oldBmp), (Bytes{'o', 'l', 'd'}));
    // A picture without a device bitmap (an 8-bit one marked RLE4): the BMP
    // is written, the PPM has nothing to hold.
    Bytes rle4 = BmpBytes().fileHeader(0).info(30, 20, 8, BI_RLE4, 2, 640).colors(2).fill(640, 1).bytes;
    DumpRun noBitmap = Dump("--bmp " + dir + "/new.bmp --ppm " + oldPpm + " " + WriteFile("rle4.bmp", rle4));
    EXPECT_EQ(noBitmap.status, 3);
    EXPECT_NE(noBitmap.err.find("nothing written to " + oldPpm + ": no bitmap was made"), std::string::npos)
        << noBitmap.err;
    EXPECT_GT(ReadFileBytes(dir + "/new.bmp").size(), 640u);
    EXPECT_EQ(Dump(dir + "/missing.gif").status, 0) << "no output asked for: nothing missing";
}

TEST_F(VistrelDump, ControlCharactersInTheTitleAreEscaped) {
    std::string in = WriteFile(std::string("a\nb\x01") + "c\x7f\td\xc3\xa9.bmp", TrueColourBmp(2, 2));
    DumpRun r = Dump("'" + in + "'");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line: " << r.out;
    EXPECT_NE(r.out.find(" title=A\\nB\\x01C\\x7F\\tD\xc3\xa9.BMP\n"), std::string::npos) << r.out;
}

}  // namespace
