// SPDX-License-Identifier: MIT
// Folders on the command line: the pictures they stand for, their order,
// and what an empty folder says.
#include <filesystem>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/show_state.h"
#include "shell/show_fixture.h"

namespace {

using testsupport::ShowTest;
using testsupport::SolidBmp;
using testsupport::WriteFile;

struct OrderCase {
    const char* before;
    const char* after;
};

// Numbers by their value, letters without regard to case.
TEST(NaturalOrder, NumbersByValueLettersWithoutCase) {
    const OrderCase cases[] = {
        {"2.png", "10.png"},          {"img2.jpg", "img10.jpg"},   {"img9b.jpg", "img10a.jpg"},
        {"a.png", "B.png"},           {"B.png", "c.png"},          {"x1y2", "x1y10"},
        {"007.bmp", "8.bmp"},         {"1.png", "1a.png"},         {"photo 2.jpg", "photo 10.jpg"},
        {"99999999999999999999.png", "100000000000000000000.png"},
    };
    for (const OrderCase& c : cases) {
        EXPECT_TRUE(NaturalNameLess(c.before, c.after)) << c.before << " before " << c.after;
        EXPECT_FALSE(NaturalNameLess(c.after, c.before)) << c.before << " before " << c.after;
    }
    // Equal but for zeros or case: still one order, the same both ways round.
    EXPECT_NE(NaturalNameLess("01.png", "1.png"), NaturalNameLess("1.png", "01.png"));
    EXPECT_NE(NaturalNameLess("A.png", "a.png"), NaturalNameLess("a.png", "A.png"));
    EXPECT_FALSE(NaturalNameLess("same.png", "same.png"));
}

TEST(PictureFileNames, TheExtensionsTheLoadersRead) {
    for (const char* yes : {"a.bmp", "a.DIB", "a.gif", "a.pcx", "a.Tga", "a.png", "a.JPG", "a.jpeg", "x.tar.png"})
        EXPECT_TRUE(IsPictureFileName(yes)) << yes;
    for (const char* no : {"a.txt", "png", ".png", "a.png.bak", "a.jpe", "a.", "README"})
        EXPECT_FALSE(IsPictureFileName(no)) << no;
}

class Folders : public ShowTest {
protected:
    // Runs the program entry; gives its status, and what it said on stderr
    // in *said.
    int16_t Run(std::vector<std::string> args, std::string* said) {
        args.insert(args.begin(), "vistrel");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::testing::internal::CaptureStderr();
        const int16_t status = VistrelMain(1, static_cast<int>(args.size()), argv.data(), SW_SHOWNORMAL);
        *said = ::testing::internal::GetCapturedStderr();
        // Taken while the words they may point into are still there.
        slides.clear();
        for (int i = 1; i <= Show.slideCount; ++i) slides.push_back(Show.programArgs[i]);
        return status;
    }
    // The slides of the show that ran, as SelectSlide names them.
    const std::vector<std::string>& Slides() const { return slides; }

private:
    std::vector<std::string> slides;
};

// The folder's picture files in natural order; other files, hidden files and
// subfolders (with their pictures) are not part of it.
TEST_F(Folders, AFolderIsItsPicturesInNaturalOrder) {
    const std::string dir = testsupport::ScratchDir() + "/pics";
    const testsupport::Bytes bmp = SolidBmp(4, 4, 9, 9, 9);
    for (const char* name : {"10.png", "2.jpg", "1.bmp", "B.GIF", "a.tga", "notes.txt", ".hidden.png", "sub/3.png",
                             "c.jpeg", "d.PCX", "e.dib"})
        WriteFile(std::string("pics/") + name, bmp);
    std::filesystem::create_directories(dir + "/folder.png");
    EXPECT_EQ(PicturesInFolder(dir),
              (std::vector<std::string>{dir + "/1.bmp", dir + "/2.jpg", dir + "/10.png", dir + "/a.tga",
                                        dir + "/B.GIF", dir + "/c.jpeg", dir + "/d.PCX", dir + "/e.dib"}));
    // A trailing separator is not doubled.
    EXPECT_EQ(PicturesInFolder(dir + "/").front(), dir + "/1.bmp");
}

// Among other names, a folder stands where it was named; the show is in list
// mode, every picture a slide of its own.
TEST_F(Folders, AFolderAmongOtherNamesStandsInItsPlace) {
    const std::string first = WriteFile("first.bmp", SolidBmp(4, 4, 1, 2, 3));
    WriteFile("pics/2.bmp", SolidBmp(4, 4, 4, 5, 6));
    WriteFile("pics/10.bmp", SolidBmp(4, 4, 7, 8, 9));
    const std::string last = WriteFile("last.bmp", SolidBmp(4, 4, 1, 1, 1));
    const std::string dir = testsupport::ScratchDir() + "/pics";
    std::string said;
    EXPECT_EQ(Run({first, dir, last}, &said), EXIT_SHOWN);
    EXPECT_EQ(Show.listMode, 1);
    EXPECT_EQ(Slides(), (std::vector<std::string>{first, dir + "/2.bmp", dir + "/10.bmp", last}));
}

// A folder first: its pictures make a list-mode show, whatever their names.
TEST_F(Folders, AFolderAloneIsAShowOfItsPictures) {
    WriteFile("pics/b.png", SolidBmp(4, 4, 4, 5, 6));
    WriteFile("pics/a.bmp", SolidBmp(4, 4, 7, 8, 9));
    const std::string dir = testsupport::ScratchDir() + "/pics";
    std::string said;
    EXPECT_EQ(Run({dir}, &said), EXIT_SHOWN);
    EXPECT_EQ(Show.listMode, 1);
    EXPECT_EQ(Slides(), (std::vector<std::string>{dir + "/a.bmp", dir + "/b.png"}));
}

// An empty folder is one line on stderr; with nothing else to show the
// program ends without a window, its status 1.
TEST_F(Folders, AnEmptyFolderIsALineOnStderr) {
    const std::string empty = testsupport::ScratchDir() + "/empty";
    std::filesystem::create_directories(empty);
    WriteFile("empty/notes.txt", {'h', 'i'});
    std::string said;
    EXPECT_EQ(Run({empty}, &said), EXIT_NOTHING_SHOWN);
    EXPECT_EQ(said, "vistrel: no pictures in the folder " + empty + "\n");

    const std::string picture = WriteFile("x.bmp", SolidBmp(4, 4, 1, 2, 3));
    EXPECT_EQ(Run({empty, picture}, &said), EXIT_SHOWN);
    EXPECT_EQ(said.rfind("vistrel: no pictures in the folder " + empty + "\n", 0), 0u) << said;
    EXPECT_EQ(Slides(), std::vector<std::string>{picture});
}

}  // namespace
