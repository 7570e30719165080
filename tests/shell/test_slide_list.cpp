// SPDX-License-Identifier: MIT
// Start-up: list mode or numbered mode, the numbered names, the whole show.
#include <unistd.h>

#include <cstring>

#include "dib/dib.h"
#include "shell/shell.h"
#include "shell/shell_internal.h"
#include "shell/show_state.h"
#include "shell/show_fixture.h"

namespace {

using testsupport::ShowTest;
using testsupport::ShowWindowTest;
using testsupport::SolidBmp;
using testsupport::WriteFile;

// Runs the program entry with these arguments; the headless display ends the
// loop once no timer is left. Gives the exit status.
int16_t RunProgram(std::vector<std::string> args) {
    args.insert(args.begin(), "vistrel");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // What the program says of the pictures it could not show is the
    // command line's tests' to read.
    ::testing::internal::CaptureStderr();
    int16_t status = VistrelMain(1, static_cast<int>(args.size()), argv.data(), SW_SHOWNORMAL);
    ::testing::internal::GetCapturedStderr();
    return status;
}

// Runs the test from inside the scratch folder, for bare base names.
class InScratchDir {
public:
    InScratchDir() {
        char* cwd = ::getcwd(nullptr, 0);
        saved = cwd;
        std::free(cwd);
        EXPECT_EQ(::chdir(testsupport::ScratchDir().c_str()), 0);
    }
    ~InScratchDir() { EXPECT_EQ(::chdir(saved.c_str()), 0); }

private:
    std::string saved;
};

class SlideList : public ShowTest {};

struct ModeCase {
    const char* first;
    bool exists;  // the first name is a file in the folder the show runs in
    int16_t listMode;
};

class FirstArgument : public SlideList, public ::testing::WithParamInterface<ModeCase> {};

// A file is a picture whatever its extension; a name that is no file is one
// when its fourth character from the end is a '.'.
TEST_P(FirstArgument, DecidesTheMode) {
    InScratchDir here;
    if (GetParam().exists) WriteFile(GetParam().first, SolidBmp(4, 4, 1, 2, 3));
    int16_t status = RunProgram({GetParam().first, "second.bmp"});
    EXPECT_EQ(Show.listMode, GetParam().listMode);
    if (GetParam().listMode) {
        EXPECT_EQ(status, EXIT_SHOWN);
        EXPECT_EQ(Show.slideCount, 2) << "every argument is a slide";
    } else {
        EXPECT_EQ(status, EXIT_NOTHING_SHOWN);
        EXPECT_EQ(Show.slideCount, 0) << "no candidate exists";
    }
}

INSTANTIATE_TEST_SUITE_P(Names, FirstArgument,
                         ::testing::Values(ModeCase{"a.b.gif", false, 1}, ModeCase{"x.zzz", false, 1},
                                           ModeCase{"photo.jpeg", false, 0}, ModeCase{"a.b", false, 0},
                                           ModeCase{".ab", false, 0}, ModeCase{"pic", false, 0},
                                           ModeCase{"scan.jpeg", true, 1}, ModeCase{"a.b", true, 1},
                                           ModeCase{"README", true, 1}));

TEST_F(SlideList, The55CandidatesRunExtensionByExtensionUndigitedFirst) {
    char base[] = "pic";
    char* argv[] = {nullptr, base, nullptr};
    Show.programArgs = argv;
    struct Expected {
        int j;
        const char* name;
    };
    for (Expected e : {Expected{0, "pic.bmp"}, Expected{1, "0pic.bmp"}, Expected{10, "9pic.bmp"},
                       Expected{11, "pic.dib"}, Expected{12, "0pic.dib"}, Expected{22, "pic.gif"},
                       Expected{33, "pic.pcx"}, Expected{44, "pic.tga"}, Expected{54, "9pic.tga"}}) {
        BuildNumberedName(e.j);
        EXPECT_STREQ(Show.currentFileName, e.name) << e.j;
    }
    // The digit goes in front of the file's own name, whatever the folders.
    char drive[] = "c:\\pics\\cat";
    argv[1] = drive;
    BuildNumberedName(1);
    EXPECT_STREQ(Show.currentFileName, "c:\\pics\\0cat.bmp");
    char folder[] = "/tmp/pics.d/hol";
    argv[1] = folder;
    BuildNumberedName(23);
    EXPECT_STREQ(Show.currentFileName, "/tmp/pics.d/0hol.gif");
    char jpeg[] = "photo.jpeg";
    argv[1] = jpeg;
    BuildNumberedName(0);
    EXPECT_STREQ(Show.currentFileName, "photo.jpeg.bmp");
}

TEST_F(SlideList, OnlyTheCandidatesThatExistAreSlides) {
    InScratchDir here;
    WriteFile("pic.bmp", SolidBmp(4, 4, 255, 0, 0));
    WriteFile("3pic.gif", {'G', 'I', 'F'});
    char base[] = "pic";
    char* argv[] = {nullptr, base, nullptr};
    Show.programArgs = argv;
    ASSERT_EQ(ProbeNumberedNames(), 2);
    EXPECT_EQ(Show.foundCandidates[0], 0);
    EXPECT_EQ(Show.foundCandidates[1], 26);
    EXPECT_EQ(RunProgram({"pic", "ignored.bmp"}), EXIT_SHOWN);
    EXPECT_EQ(Show.listMode, 0);
    EXPECT_EQ(Show.slideCount, 2);
}

TEST_F(SlideList, NumberedNamesAreFoundInTheBasesFolder) {
    InScratchDir here;
    WriteFile("pics/hol.bmp", SolidBmp(4, 4, 255, 0, 0));
    WriteFile("pics/0hol.gif", {'G', 'I', 'F'});
    WriteFile("pics/9hol.tga", {0});
    char base[] = "pics/hol";
    char* argv[] = {nullptr, base, nullptr};
    Show.programArgs = argv;
    ASSERT_EQ(ProbeNumberedNames(), 3);
    EXPECT_EQ(Show.foundCandidates[0], 0);
    EXPECT_EQ(Show.foundCandidates[1], 23);
    EXPECT_EQ(Show.foundCandidates[2], 54);
}

TEST_F(SlideList, ANameTooLongForTheBufferIsATurnWithoutAPicture) {
    std::string longName(CURRENT_FILE_NAME_SIZE + 10, 'a');
    longName += ".bmp";
    char* argv[] = {nullptr, longName.data(), nullptr};
    Show.programArgs = argv;
    Show.listMode = 1;
    Show.slideCount = 1;
    SelectSlide(0, 0);  // no window: only the name is set
    EXPECT_STREQ(Show.currentFileName, "") << "never cut short";
}

class WholeShow : public ShowWindowTest {};

TEST_F(WholeShow, RunsEveryPictureForItsIntervalAndEnds) {
    std::string a = WriteFile("a.bmp", SolidBmp(64, 48, 255, 0, 0));
    std::string b = WriteFile("b.bmp", SolidBmp(32, 32, 0, 255, 0));
    DWORD start = GetTickCount();
    EXPECT_EQ(RunProgram({a, testsupport::ScratchDir() + "/missing.bmp", b}), 0);
    EXPECT_EQ(Show.slideIndex, 3);
    EXPECT_EQ(GetTickCount() - start, 3 * SLIDE_INTERVAL_MS) << "10 s per picture, missing ones too";
    EXPECT_EQ(Show.CurrentImage.imagePresent, 0) << "released at the end";
}

}  // namespace
