// SPDX-License-Identifier: MIT
// In-memory files: opened, read, sought and closed like a file on disk, by
// OpenFile and by the byte stream, and counted as open files.
#include <cstring>

#include "dib/dib.h"
#include "shell/shell.h"
#include "support/test_support.h"

namespace {

using testsupport::Bytes;

// Checks that files registered with platform::PutMemoryFile behave like files on disk for the _l
// calls, for the byte stream and for the picture loader. A test puts bytes under a name, opens
// that name through one or more of these ways, and compares the bytes, positions and open-file
// counts. The registered names are shared by the whole process, so the fixture's teardown removes
// them after each test.
class KernelMemoryFiles : public testsupport::ShowTest {
protected:
    void TearDown() override {
        // Without this a name put by one test could still be opened by the next.
        platform::RemoveMemoryFiles();
        ShowTest::TearDown();
    }
    static void Put(const std::string& name, const Bytes& bytes) {
        // A fatal assertion leaves only the function it stands in, so after a failure here the
        // calling test goes on. An empty list is passed with size 0, and its data pointer may then
        // be null.
        ASSERT_TRUE(platform::PutMemoryFile(name, bytes.data(), bytes.size()));
    }
};

TEST_F(KernelMemoryFiles, ReadAndSeekFromEachOriginAsOnDisk) {
    Put("MEM.BIN", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    OFSTRUCT of;
    HFILE f = OpenFile("MEM.BIN", &of, OF_READ);
    ASSERT_NE(f, HFILE_ERROR);
    EXPECT_EQ(platform::GetLiveCounts().files, baseline.files + 1);
    uint8_t b[16] = {};
    EXPECT_EQ(_lread(f, b, 4), 4u);
    EXPECT_EQ(b[3], 3);
    // A move of 0 from the current position reports it without changing it.
    EXPECT_EQ(_llseek(f, 0, 1), 4) << "from the current position";
    // Ten bytes less three is 7, so the read of 16 that follows can give only three.
    EXPECT_EQ(_llseek(f, -3, 2), 7) << "from the end";
    EXPECT_EQ(_lread(f, b, 16), 3u) << "a short read at the end";
    EXPECT_EQ(b[0], 7);
    EXPECT_EQ(_lread(f, b, 16), 0u);
    EXPECT_EQ(_llseek(f, 2, 0), 2) << "from the start";
    EXPECT_EQ(_llseek(f, -20, 1), HFILE_ERROR) << "before the start";
    EXPECT_EQ(_lclose(f), 0);
    EXPECT_EQ(platform::GetLiveCounts().files, baseline.files);
    EXPECT_EQ(_lclose(f), HFILE_ERROR);
}

TEST_F(KernelMemoryFiles, EachOpeningHasItsOwnPositionAndTheByteStreamReadsTheSameBytes) {
    Put("PIC.TGA", {10, 20, 30});
    OFSTRUCT of;
    HFILE a = OpenFile("PIC.TGA", &of, OF_READ);
    HFILE b = OpenFile("PIC.TGA", &of, OF_READ);
    std::FILE* s = platform::OpenByteStream("PIC.TGA");
    ASSERT_NE(s, nullptr);
    // Two handles and one stream on the same name count as three open files.
    EXPECT_EQ(platform::GetLiveCounts().files, baseline.files + 3);
    uint8_t x[2] = {};
    EXPECT_EQ(_lread(a, x, 2), 2u);
    EXPECT_EQ(_lread(b, x, 1), 1u);
    // The first handle has already read two bytes; a shared position would give 30 here.
    EXPECT_EQ(x[0], 10) << "the second opening starts at the start";
    EXPECT_EQ(std::fgetc(s), 10);
    // One byte before the end of three is offset 2, the byte 30. The read after it meets the end
    // of the file.
    EXPECT_EQ(std::fseek(s, -1, SEEK_END), 0);
    EXPECT_EQ(std::fgetc(s), 30);
    EXPECT_EQ(std::fgetc(s), EOF);
    platform::CloseByteStream(s);
    _lclose(a);
    _lclose(b);
    EXPECT_EQ(platform::GetLiveCounts().files, baseline.files);
}

TEST_F(KernelMemoryFiles, NamesMatchAsOnDiskExactFirstThenWithoutRegardToCaseOrSeparator) {
    // These two names differ only in case and must stay two files; the first byte stored tells
    // which of them was opened.
    Put("pics/a.gif", {'l'});
    Put("PICS/A.GIF", {'u'});
    Put("Shots/Sea.pcx", {'s'});
    struct Case {
        const char* name;
        int want;  // first byte, or -1 when the name must not open
    } cases[] = {{"pics/a.gif", 'l'}, {"PICS/A.GIF", 'u'}, {"shots\\SEA.PCX", 's'}, {"shots/sea.pc", -1}, {"Sea.pcx", -1}};
    // The first two cases need the exact match to win, and the third differs in both case and
    // separator. The last two must fail: a name cut short by one letter is no match, nor is a file
    // name without its folder.
    for (const Case& c : cases) {
        OFSTRUCT of;
        HFILE f = OpenFile(c.name, &of, OF_READ);
        if (c.want < 0) {
            EXPECT_EQ(f, HFILE_ERROR) << c.name;
            EXPECT_EQ(OpenFile(c.name, &of, OF_EXIST), HFILE_ERROR) << c.name;
            continue;
        }
        ASSERT_NE(f, HFILE_ERROR) << c.name;
        char got = 0;
        EXPECT_EQ(_lread(f, &got, 1), 1u);
        EXPECT_EQ(got, c.want) << c.name;
        _lclose(f);
        EXPECT_GT(OpenFile(c.name, &of, OF_EXIST), 0) << c.name;
    }
    EXPECT_EQ(platform::GetLiveCounts().files, baseline.files) << "the existence test leaves nothing open";
}

TEST_F(KernelMemoryFiles, PuttingAgainRewritesAndRemovingEndsTheName) {
    Put("X.BMP", {1, 2, 3, 4});
    // Putting the same name again must drop the old length too: a read of four bytes then gives
    // one, with nothing left of 2, 3, 4.
    Put("X.BMP", {9});
    Put("EMPTY.BMP", {});
    OFSTRUCT of;
    HFILE f = OpenFile("X.BMP", &of, OF_READ);
    uint8_t b[4] = {};
    EXPECT_EQ(_lread(f, b, 4), 1u) << "the shorter bytes replace the longer";
    EXPECT_EQ(b[0], 9);
    _lclose(f);
    f = OpenFile("EMPTY.BMP", &of, OF_READ);
    ASSERT_NE(f, HFILE_ERROR) << "a file of no bytes is still a file";
    EXPECT_EQ(_lread(f, b, 4), 0u);
    _lclose(f);
    platform::RemoveMemoryFile("X.BMP");
    EXPECT_EQ(OpenFile("X.BMP", &of, OF_READ), HFILE_ERROR);
    EXPECT_EQ(platform::OpenByteStream("X.BMP"), nullptr);
    EXPECT_NE(OpenFile("EMPTY.BMP", &of, OF_EXIST), HFILE_ERROR) << "the others stay";
}

// The loaders know nothing of it: a picture from memory loads as from disk.
TEST_F(KernelMemoryFiles, APictureLoadsFromMemoryAsFromDisk) {
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 1, 0, 24, 0};
    // Four pixels of three bytes each follow the header. Their first bytes are 0, 60, 120 and 180,
    // so a pixel lost or out of order would change the result.
    for (int x = 0; x < 4; ++x) tga.insert(tga.end(), {static_cast<uint8_t>(x * 60), 0x10, 0xF0});
    std::string disk = testsupport::WriteFile("DISK.TGA", tga);
    Put("MEMORY.TGA", tga);
    // The class has to be registered before a window of that name can be created, and the loader
    // is handed that window.
    RegisterViewerClass(1, ToolWindowProc, "VistrelMemoryFiles");
    HWND window = CreateViewerWindow(1, "VistrelMemoryFiles");
    Bytes loaded[2];
    int i = 0;
    // The disk file goes first and sets the result that the load from memory is compared with.
    for (const std::string& name : {disk, std::string("MEMORY.TGA")}) {
        SetCurrentFileName(name);
        ASSERT_EQ(LoadChosenFile(window), 1) << name;
        // The bytes are copied out before the image is released, since the comparison comes after
        // both loads.
        loaded[i++] = testsupport::GlobalBlockBytes(Show.CurrentImage.packedDib);
        ReleaseCurrentImage(Show.CurrentImage);
    }
    EXPECT_EQ(loaded[0], loaded[1]);
    DestroyWindow(window);
}

}  // namespace
