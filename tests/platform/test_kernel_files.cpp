// SPDX-License-Identifier: MIT
// Files: names found without regard to case, both separators, the _l calls.
#include <filesystem>

#include "support/test_support.h"

namespace {

using testsupport::ShowTest;
using testsupport::WriteFile;

// Checks how the names given to OpenFile and platform::ResolveFileName are matched to files on
// disk, and how the _l calls then read, seek and close. The tests write small files into the
// scratch folder, ask for them in other spellings, and compare the first byte or the resolved
// path. Counts of open files are measured against the fixture's baseline, so a handle left open
// shows. FolderTrees works with relative names inside a folder of its own and counts directory
// reads, which holds the search to a bound where possible spellings multiply.
class KernelFiles : public ShowTest {};

TEST_F(KernelFiles, NamesAreFoundWithoutRegardToCaseAndWithEitherSeparator) {
    std::string path = WriteFile("Pics/Cat.bmp", {1, 2, 3});
    std::string dir = testsupport::ScratchDir();
    std::string upper = dir + "/PICS/CAT.BMP";
    std::string backslashed = dir + "\\pics\\cat.BMP";
    OFSTRUCT of;
    // The same file is asked for as written, in capitals, and with backslashes in mixed case; the
    // checks expect one answer for the three.
    for (const std::string& name : {path, upper, backslashed}) {
        HFILE f = OpenFile(name.c_str(), &of, OF_READ);
        ASSERT_NE(f, HFILE_ERROR) << name;
        // The name reported is the one on disk, not the one asked for. It is compared up to 127
        // characters, because szPathName holds 128 with its terminator and a scratch path may be
        // longer.
        EXPECT_STREQ(of.szPathName, path.substr(0, 127).c_str());
        EXPECT_EQ(platform::GetLiveCounts().files, baseline.files + 1) << name;
        uint8_t first = 0;
        EXPECT_EQ(_lread(f, &first, 1), 1u) << name;
        EXPECT_EQ(first, 1) << name;
        _lclose(f);
    }
    EXPECT_EQ(OpenFile((upper + "X").c_str(), &of, OF_READ), HFILE_ERROR);
    // Each handle was closed inside the loop, so this also shows that the failed open just above
    // left nothing counted.
    EXPECT_EQ(platform::GetLiveCounts().files, baseline.files);
    std::string resolved;
    ASSERT_TRUE(platform::ResolveFileName(upper.c_str(), &resolved));
    EXPECT_EQ(resolved, path);
    EXPECT_FALSE(platform::ResolveFileName((dir + "/PICS/DOG.BMP").c_str(), &resolved));
}

TEST_F(KernelFiles, AnExactMatchWinsOverOneThatDiffersInCase) {
    // The two names differ only in case, so they are two files only where the file system tells
    // case apart. The first byte then shows which one was opened.
    WriteFile("a.bmp", {'l'});
    std::string upper = WriteFile("A.BMP", {'u'});
    OFSTRUCT of;
    HFILE f = OpenFile(upper.c_str(), &of, OF_READ);
    char c = 0;
    ASSERT_EQ(_lread(f, &c, 1), 1);
    EXPECT_EQ(c, 'u');
    _lclose(f);
}

TEST_F(KernelFiles, EveryFolderThatMatchesIsSearched) {
    std::string upperFirst = WriteFile("Photos/a.bmp", {'a'});
    std::string lowerFirst = WriteFile("photos/b.bmp", {'b'});
    std::string dir = testsupport::ScratchDir();
    std::string resolved;
    // Both folders match PHOTOS; each file is found in whichever holds it.
    ASSERT_TRUE(platform::ResolveFileName((dir + "/PHOTOS/A.BMP").c_str(), &resolved));
    EXPECT_EQ(resolved, upperFirst);
    ASSERT_TRUE(platform::ResolveFileName((dir + "\\PHOTOS\\B.BMP").c_str(), &resolved));
    EXPECT_EQ(resolved, lowerFirst);
    // Neither folder holds this name, so trying the second folder must still end in a failure.
    EXPECT_FALSE(platform::ResolveFileName((dir + "/PHOTOS/C.BMP").c_str(), &resolved));
}

TEST_F(KernelFiles, ANameIsTakenAsGivenBeforeBackslashesSeparate) {
    // On this system a '\\' may be part of a file's name.
    std::string withBackslash = WriteFile("back\\slash.bmp", {'1'});
    std::string inFolder = WriteFile("two/parts.bmp", {'2'});
    std::string dir = testsupport::ScratchDir();
    std::string resolved;
    ASSERT_TRUE(platform::ResolveFileName(withBackslash.c_str(), &resolved));
    EXPECT_EQ(resolved, withBackslash);
    // The name mixes both separators. Taken as given it would mean a file called TWO\PARTS.BMP in
    // the scratch folder, which does not exist, so the backslash is read as a separator next.
    ASSERT_TRUE(platform::ResolveFileName((dir + "/TWO\\PARTS.BMP").c_str(), &resolved));
    EXPECT_EQ(resolved, inFolder) << "not there as given: then '\\' separates";
}

TEST_F(KernelFiles, ExistTestLeavesNothingOpen) {
    std::string path = WriteFile("x.gif", {0});
    OFSTRUCT of;
    EXPECT_GT(OpenFile(path.c_str(), &of, OF_EXIST), 0);
    EXPECT_EQ(OpenFile((path + "x").c_str(), &of, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(OpenFile(testsupport::ScratchDir().c_str(), &of, OF_READ), HFILE_ERROR) << "a folder";
    EXPECT_EQ(platform::GetLiveCounts().files, baseline.files);
}

TEST_F(KernelFiles, ReadAndSeekFromEachOrigin) {
    std::string path = WriteFile("d.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    OFSTRUCT of;
    HFILE f = OpenFile(path.c_str(), &of, OF_READ);
    EXPECT_EQ(platform::GetLiveCounts().files, baseline.files + 1);
    uint8_t b[16] = {};
    EXPECT_EQ(_lread(f, b, 4), 4);
    // The origins are 0 for the start, 1 for the current position and 2 for the end. A move of 0
    // from the current position just reports it: 4 after the four bytes read.
    EXPECT_EQ(_llseek(f, 0, 1), 4) << "from the current position";
    // Ten bytes less three gives 7, which leaves three bytes for the read of 16 that follows.
    EXPECT_EQ(_llseek(f, -3, 2), 7) << "from the end";
    EXPECT_EQ(_lread(f, b, 16), 3) << "a short read at the end";
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(_lread(f, b, 16), 0);
    EXPECT_EQ(_llseek(f, 2, 0), 2) << "from the start";
    // The position is 2 here, so the move would land on -18.
    EXPECT_EQ(_llseek(f, -20, 1), HFILE_ERROR) << "before the start";
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
    // _lread returns an unsigned count, so the error value has to be cast before the two can be
    // compared.
    EXPECT_EQ(_lread(f, b, 1), static_cast<UINT>(HFILE_ERROR));
}



// A folder holding links to itself under every spelling of one name: each
// level of a name below it matches 16 ways, all the same folder.
class FolderTrees : public ShowTest {
protected:
    // The base class is set up first, as the scratch folder is used right after it. The old
    // working directory is kept before it is changed, because it belongs to the whole process and
    // not to this test.
    void SetUp() override {
        ShowTest::SetUp();
        root = testsupport::ScratchDir() + "/trees";
        std::filesystem::create_directories(root);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root);
    }
    void TearDown() override {
        // Going back comes before the base teardown, so that nothing after this test runs with
        // relative names resolved inside the tree.
        std::filesystem::current_path(previous);
        ShowTest::TearDown();
    }
    static void MakeSelfLinks(const std::string& folder) {
        std::filesystem::create_directories(folder);
        // Bit k of the counter puts letter k in capitals: 0 gives abcd, 5 (bits 0 and 2) gives
        // AbCd, 15 gives ABCD. The link target "." is relative to the folder holding the link, so
        // each link leads back to that folder.
        for (int bits = 0; bits < 16; ++bits) {
            std::string name = "abcd";
            for (int k = 0; k < 4; ++k)
                if (bits & (1 << k)) name[k] = static_cast<char>(name[k] - 'a' + 'A');
            std::filesystem::create_directory_symlink(".", folder + "/" + name);
        }
    }
    std::string root;
    std::filesystem::path previous;
};

TEST_F(FolderTrees, LinksBackIntoTheTreeCostOneReadAFolder) {
    MakeSelfLinks("loop");
    // WriteFile starts from the scratch folder while MakeSelfLinks starts from the current one, so
    // trees/loop here and loop above are the same folder.
    WriteFile("trees/loop/x.bmp", {1});
    std::string resolved;
    // Followed blindly, four levels of abcd make 16^4 = 65,536 paths and six make over 16 million,
    // so the bound below holds only if a folder reached again through a link is not read again.
    for (const char* missing : {"loop/abcd/abcd/abcd/abcd/hol", "loop/abcd/abcd/abcd/abcd/abcd/abcd/hol",
                                "LOOP\\ABCD\\abcd\\AbCd\\aBcD\\hol01.bmp"}) {
        const uint64_t before = platform::DirectoryReads();
        EXPECT_FALSE(platform::ResolveFileName(missing, &resolved)) << missing;
        // The loop folder and the current one, each once.
        EXPECT_LE(platform::DirectoryReads() - before, 2u) << missing;
    }
    ASSERT_TRUE(platform::ResolveFileName("LOOP/ABCD/abcd/AbCd/X.BMP", &resolved));
    EXPECT_EQ(resolved, "loop/ABCD/abcd/AbCd/x.bmp") << "the exact spelling first at every level";
}

TEST_F(FolderTrees, AFolderTreeThatDiffersOnlyInCaseIsSearchedUpToABound) {
    // d and D at each of 10 levels: 1 024 distinct paths a missing name
    // could be below.
    std::vector<std::string> level = {"."};
    // Each round doubles the list, from 1 path to 1,024, and creates each folder before the next
    // round goes below it. That makes 2,046 folders under the current one.
    for (int depth = 0; depth < 10; ++depth) {
        std::vector<std::string> next;
        for (const std::string& folder : level)
            for (const char* name : {"d", "D"}) {
                next.push_back(folder + "/" + name);
                std::filesystem::create_directory(next.back());
            }
        level.swap(next);
    }
    WriteFile("trees/d/d/d/d/d/d/d/d/d/D/here.bmp", {1});
    std::string resolved;
    const uint64_t before = platform::DirectoryReads();
    EXPECT_FALSE(platform::ResolveFileName("d/d/d/d/d/d/d/d/d/d/hol", &resolved));
    // Reading the whole tree would take up to 2,047 folders, so this limit shows that the search
    // gives up early instead of trying each path.
    EXPECT_LE(platform::DirectoryReads() - before, 260u);
    // Near the spelling asked for: found after a few folders.
    const uint64_t near = platform::DirectoryReads();
    ASSERT_TRUE(platform::ResolveFileName("d/d/d/d/d/d/d/d/d/d/HERE.BMP", &resolved));
    // Only the tenth folder and the file name differ in case from what was asked. The search has
    // to try neighbours of the exact spelling first to get here in three reads.
    EXPECT_EQ(resolved, "d/d/d/d/d/d/d/d/d/D/here.bmp");
    EXPECT_LE(platform::DirectoryReads() - near, 3u);
}

}  // namespace
