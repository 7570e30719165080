// BMP and DIB files into the packed DIB, as they stand.
#include <cstring>

#include "dib/bmp_builder.h"
#include "dib/dib.h"
#include "shell/shell.h"

namespace {

using testsupport::BmpBytes;
using testsupport::Bytes;
using testsupport::ShowTest;
using testsupport::WriteFile;

// Builds small BMP and bare DIB files byte by byte, runs them through LoadBmp and checks what is
// left in CurrentImage. Load writes the bytes to a file and sets the shared current file name
// first, because LoadBmp is given no path. The tests then read the result through Packed and Info,
// or through Empty where nothing may remain. CurrentImage outlives a single load, so a second Load
// in one test starts from what the first left behind. The later tests make a chosen allocation or
// GDI creation fail and check which parts survive.
class BmpReader : public ShowTest {
protected:
    int16_t Load(const Bytes& file, const std::string& name = "pic.bmp") {
        SetCurrentFileName(WriteFile(name, file));
        return LoadBmp(0);
    }
    // The packed DIB's bytes, header included.
    Bytes Packed() {
        return testsupport::GlobalBlockBytes(CurrentImage.packedDib);
    }
    BITMAPINFOHEADER Info() {
        return testsupport::CurrentDibInfo();
    }
    // Leaves bitmapFailed out: it holds no resource, so a set flag still counts as empty here.
    bool Empty() {
        return !CurrentImage.headerBlock && !CurrentImage.packedDib && !CurrentImage.palette &&
               !CurrentImage.deviceBitmap && !CurrentImage.imagePresent;
    }
};

// A 4 x 2 picture at 8 bits with 2 colours; rows of 4 bytes, bottom row first.
const Bytes PIXELS_4X2 = {1, 0, 1, 0, 0, 1, 0, 1};

// With no file header the info header is at offset 0. The packed size is 40 for the header, 2
// colours of 4 bytes and 2 rows of 4 bytes, so the pixels start at 48. Colour entries are stored
// blue, green, red, which puts entry 1's red at 40 + 4 + 2.
TEST_F(BmpReader, ABareDibIsReadFromItsFirstByte) {
    ASSERT_EQ(Load(BmpBytes().info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes), 1);
    Bytes packed = Packed();
    ASSERT_EQ(packed.size(), 40u + 8 + 8);
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), PIXELS_4X2);
    EXPECT_EQ(packed[40 + 4 + 2], 5) << "entry 1's red";
    EXPECT_NE(CurrentImage.headerBlock, CurrentImage.packedDib) << "always a separate block";
    EXPECT_EQ(CurrentImage.imagePresent, 1);
    EXPECT_NE(CurrentImage.palette, 0);
    EXPECT_NE(CurrentImage.deviceBitmap, 0);
}

TEST_F(BmpReader, TheFileHeaderPlacesThePixelData) {
    // bfOffBits 0: no seek, the pixels follow the colour table.
    ASSERT_EQ(Load(BmpBytes().fileHeader(0).info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes), 1);
    Bytes packed = Packed();
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), PIXELS_4X2);
    // A gap of 6 bytes behind the colour table is honoured.
    ASSERT_EQ(Load(BmpBytes().fileHeader(14 + 40 + 8 + 6).info(4, 2, 8, 0, 2).colors(2).fill(6, 0xEE)
                       .raw(PIXELS_4X2).bytes),
              1);
    // The pixels sit at offset 68 in the file but again at 48 in the packed DIB: the gap is
    // skipped, not copied.
    packed = Packed();
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), PIXELS_4X2);
}

TEST_F(BmpReader, AnOs2CoreHeaderIsWidenedToTheWindowsForm) {
    // Three pixels at 1 bit fill one byte, padded to a row of 4, so two rows take 8 bytes. Without
    // the padding below, the file would end 26 bytes after its file header, short of the 40 that
    // are read.
    Bytes pixels = {0x80, 0, 0, 0, 0x40, 0, 0, 0};
    // The 40 bytes read for the header must be there: pad the tiny file.
    ASSERT_EQ(Load(BmpBytes().fileHeader(14 + 12 + 6).core(3, 2, 1).colors(2, false).raw(pixels).fill(30, 0)
                       .bytes),
              1);
    BITMAPINFOHEADER info = Info();
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, 3);
    EXPECT_EQ(info.biHeight, 2);
    EXPECT_EQ(info.biClrUsed, 2u);
    EXPECT_EQ(info.biClrImportant, 2u);
    Bytes packed = Packed();
    const Bytes table = {0, 1, 2, 0, 3, 4, 5, 0};
    EXPECT_EQ(Bytes(packed.begin() + 40, packed.begin() + 48), table) << "triples widened to quads";
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.begin() + 56), pixels);
    // For a palette, GetObject writes its entry count as a single WORD.
    WORD entries = 0;
    GetObject(CurrentImage.palette, sizeof entries, &entries);
    EXPECT_EQ(entries, 2);
}

TEST_F(BmpReader, PalettesByBitCount) {
    // 24-bit without a table: the 256-entry default; with biClrUsed 16: its own table.
    ASSERT_EQ(Load(BmpBytes().info(1, 1, 24).fill(4, 9).bytes), 1);
    WORD entries = 0;
    GetObject(CurrentImage.palette, sizeof entries, &entries);
    EXPECT_EQ(entries, 256);
    ASSERT_EQ(Load(BmpBytes().info(1, 1, 24, 0, 16).colors(16).fill(4, 9).bytes), 1);
    GetObject(CurrentImage.palette, sizeof entries, &entries);
    EXPECT_EQ(entries, 16);
    EXPECT_EQ(Packed().size(), 40u + 64 + 4);
}

// These depths imply no colour count, so no palette can be made and the load ends there. The 16
// bytes of fill cover 2 x 2 pixels at either depth, so a short file is not the cause. Unlike the
// refused headers further down, this failure leaves the header block allocated.
TEST_F(BmpReader, SixteenAndThirtyTwoBitsWithoutATableAreNotLoaded) {
    for (uint16_t bits : {16, 32}) {
        EXPECT_EQ(Load(BmpBytes().info(2, 2, bits).fill(16, 7).bytes), 0) << bits;
        EXPECT_NE(CurrentImage.headerBlock, 0) << "the header block stays until the next release";
        EXPECT_EQ(CurrentImage.palette, 0);
        EXPECT_EQ(CurrentImage.imagePresent, 0);
        EXPECT_EQ(CurrentImage.packedDib, 0);
    }
}

TEST_F(BmpReader, RlePixelsAreKeptAsTheyStand) {
    // The size in the header has to be given: the length of an RLE stream cannot be worked out
    // from width and height.
    const Bytes rle8 = {2, 1, 0, 0, 2, 0, 0, 1};  // run of 2 x 1, end of line, run of 2 x 0, end
    ASSERT_EQ(Load(BmpBytes().info(2, 2, 8, BI_RLE8, 2, rle8.size()).colors(2).raw(rle8).bytes), 1);
    BITMAPINFOHEADER info = Info();
    EXPECT_EQ(info.biCompression, BI_RLE8);
    EXPECT_EQ(info.biSizeImage, rle8.size());
    Bytes packed = Packed();
    EXPECT_EQ(Bytes(packed.begin() + 48, packed.end()), rle8);
    EXPECT_NE(CurrentImage.deviceBitmap, 0);
}

TEST_F(BmpReader, ATruncatedFileLoadsWithItsMissingTopRowsZero) {
    // 40000 bytes of pixel data read in pieces of 32768 and 7232; the file
    // stops after 35000.
    Bytes pixels(35000);
    // The values run from 1 to 200 and are never 0, so a zero in the packed DIB can only be a byte
    // the file did not supply.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(1 + i % 200);
    ASSERT_EQ(Load(BmpBytes().info(400, 100, 8).colors(256).raw(pixels).bytes), 1);
    Bytes packed = Packed();
    ASSERT_EQ(packed.size(), 40u + 1024 + 40000);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), packed.begin() + 1064));
    // 35000 bytes are 87 and a half rows of 400. Rows are stored bottom first, so the missing 5000
    // bytes are the top of the picture, and the file ends inside the second piece read.
    for (size_t i = 1064 + 35000; i < packed.size(); ++i) ASSERT_EQ(packed[i], 0) << i;
    EXPECT_EQ(CurrentImage.imagePresent, 1);
}

TEST_F(BmpReader, AShortColourTableStaysZero) {
    // Four colours are claimed and one is there. The first entry fills bytes 40 to 43; the other
    // three entries and the one padded pixel row get nothing from the file and must read as zero.
    ASSERT_EQ(Load(BmpBytes().info(1, 1, 8, 0, 4).colors(1).bytes), 1);
    Bytes packed = Packed();
    for (size_t i = 44; i < packed.size(); ++i) EXPECT_EQ(packed[i], 0) << i;
}

// The text in what also becomes the test's name, so it must stay unique once its punctuation and
// spaces are turned into underscores.
struct RefusedCase {
    const char* what;
    Bytes file;
};

class BmpRefused : public BmpReader, public ::testing::WithParamInterface<RefusedCase> {};

// A header refused here must not leave even the header block behind, so Empty is checked as well
// as the result.
TEST_P(BmpRefused, IsNotLoadedAndLeavesNothing) {
    EXPECT_EQ(Load(GetParam().file), 0);
    EXPECT_TRUE(Empty());
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BmpRefused,
    ::testing::Values(
        RefusedCase{"empty", {}}, RefusedCase{"under 14 bytes", {'B', 'M', 1, 2}},
        RefusedCase{"info header cut", BmpBytes().fileHeader(0).fill(39, 40).bytes},
        RefusedCase{"header size 108", BmpBytes().info(1, 1, 8, 0, 0, 0, 108).fill(100, 0).bytes},
        RefusedCase{"a JPEG file", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1,
                                         0, 1, 0, 0, 0xFF, 0xDB, 0, 67, 0, 8, 6, 6, 7, 6, 5, 8, 7, 7, 7, 9,
                                         9, 8, 10, 12, 20, 13, 12, 11, 11, 12, 25, 18, 19, 15}},
        RefusedCase{"width 2^31", BmpBytes().info(INT32_MIN, 1, 8).colors(256).bytes},
        RefusedCase{"width so large the size overflows", BmpBytes().info(0x7FFFFFFF, 0x7FFFFFFF, 24).bytes},
        RefusedCase{"zero width", BmpBytes().info(0, 4, 8).colors(256).bytes},
        RefusedCase{"negative height", BmpBytes().info(4, -4, 8).colors(256).fill(16, 1).bytes}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "width 2^31" becomes
        // "width_2_31".
        std::string s = info.param.what;
        for (char& c : s)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return s;
    });

// Adding the 48 bytes of header and colour table to 0xFFFFFFF0 would wrap in 32 bits to 0x20, a
// tiny block for a huge claimed size.
TEST_F(BmpReader, AHugeSizeImageEndsAsTheTableSays) {
    // Uncompressed: counts as loaded without a picture; RLE: not loaded.
    EXPECT_EQ(Load(BmpBytes().info(4, 2, 8, 0, 2, 0xFFFFFFF0u).colors(2).raw(PIXELS_4X2).bytes), 1);
    EXPECT_EQ(CurrentImage.packedDib, 0);
    EXPECT_NE(CurrentImage.palette, 0);
    EXPECT_EQ(Load(BmpBytes().info(4, 2, 8, BI_RLE8, 2, 0xFFFFFFF0u).colors(2).raw({0, 1}).bytes), 0);
    EXPECT_TRUE(Empty());
}

TEST_F(BmpReader, AHugeColourCountDoesNotOverrun) {
    // 65535 entries claimed, none there: the table is zero, the palette too
    // large for a local block.
    EXPECT_EQ(Load(BmpBytes().info(2, 2, 8, 0, 0xFFFF).fill(8, 1).bytes), 0);
    EXPECT_EQ(CurrentImage.palette, 0);
}

TEST_F(BmpReader, MissingFileAndOtherNamesComeHereButFail) {
    SetCurrentFileName(testsupport::ScratchDir() + "/missing.bmp");
    EXPECT_EQ(LoadBmp(0), 0);
    EXPECT_TRUE(Empty());
}

TEST_F(BmpReader, EveryAllocationFailureEndsCleanly) {
    Bytes file = BmpBytes().fileHeader(0).info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes;
    std::string path = WriteFile("f.bmp", file);
    // Moves the failure one allocation further on in each round. If n is higher than the number of
    // allocations a load makes, nothing fails and the load runs through.
    for (int n = 1; n <= 8; ++n) {
        SetCurrentFileName(path);
        platform::FailNthAllocation(n);
        int16_t result = LoadBmp(0);
        // Switched off before the release and the next round, so that a failure not yet used up
        // cannot strike there.
        platform::FailNthAllocation(0);
        // Whatever failed, the result is definite and a release gives all back.
        EXPECT_TRUE(result == 0 || result == 1) << n;
        // The reverse is not checked: a result of 1 does not promise pixels, as the next test
        // shows.
        if (result == 0) {
            EXPECT_EQ(CurrentImage.imagePresent, 0) << n;
        }
        ReleaseCurrentImage();
        EXPECT_EQ(platform::GetLiveCounts(), baseline) << n;
    }
}

// A result of 1 therefore does not mean there is a picture; packedDib has to be looked at too. The
// first header block survives because the reallocation that fails works on the second one.
TEST_F(BmpReader, UncompressedPixelsThatCannotBeHadStillCountAsLoaded) {
    std::string path = WriteFile("f.bmp", BmpBytes().info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes);
    SetCurrentFileName(path);
    // Allocations: header block, palette record, the second header block,
    // then the reallocation that makes it the packed DIB.
    platform::FailNthAllocation(4);
    EXPECT_EQ(LoadBmp(0), 1);
    EXPECT_EQ(CurrentImage.packedDib, 0);
    EXPECT_NE(CurrentImage.headerBlock, 0);
    EXPECT_NE(CurrentImage.palette, 0);
    EXPECT_EQ(CurrentImage.deviceBitmap, 0);
}

TEST_F(BmpReader, AfterOneFailedDeviceBitmapNoneIsMadeAgain) {
    Bytes file = BmpBytes().info(4, 2, 8, 0, 2).colors(2).raw(PIXELS_4X2).bytes;
    platform::FailNthGdiCreation(2);  // the palette first, then the bitmap
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(CurrentImage.bitmapFailed, 1);
    EXPECT_EQ(CurrentImage.deviceBitmap, 0);
    EXPECT_NE(CurrentImage.packedDib, 0);
    // No failure is requested for this load, so the missing bitmap comes from what the first load
    // left behind.
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(CurrentImage.deviceBitmap, 0) << "however small the next picture";
}

}  // namespace
