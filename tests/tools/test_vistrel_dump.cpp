// SPDX-License-Identifier: MIT
// The decode tool's one line and its two output files, run as a process.
#include <sys/wait.h>

#include <cstdio>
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
};

DumpRun Dump(const std::string& args) {
    std::string command = std::string(VISTREL_DUMP) + " " + args + " 2>/dev/null";
    DumpRun r{-1, ""};
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return r;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) r.out += buffer;
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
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
              "result=1 present=1 width=4 height=9 bits=24 compression=0 colors=0 sizeimage=108 palette=256 "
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

TEST_F(VistrelDump, UsageErrors) {
    EXPECT_EQ(Dump("").status, 2);
    EXPECT_EQ(Dump("--frobnicate x.bmp").status, 2);
    EXPECT_EQ(Dump("a.bmp b.bmp").status, 2);
}

TEST_F(VistrelDump, HelpAndVersionAreAnswersNotErrors) {
    for (const char* ask : {"--help", "-h", "x.bmp --help"}) {
        DumpRun r = Dump(ask);
        EXPECT_EQ(r.status, 0) << ask;
        EXPECT_EQ(r.out, "usage: vistrel-dump [--bmp OUT.bmp] [--ppm OUT.ppm] FILE\n") << ask;
    }
    DumpRun v = Dump("--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, std::string("vistrel-dump ") + VISTREL_VERSION + "\n");
}

}  // namespace
