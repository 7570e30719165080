// SPDX-License-Identifier: MIT
// The LZW decoder on its own: image data in, rows of pixel bytes out.
#include <memory>

#include "gif/gif_builder.h"
#include "gif/gif_internal.h"
#include "shell/shell.h"

namespace giftest {
namespace {

using ::testing::Values;

// The rows a decode handed to the row output, top first, and the raster as
// the decode left it.
std::vector<Bytes> rows;
GifRasterRecord decodedRaster;

class LzwTest : public testsupport::ShowTest {
protected:
    void SetUp() override {
        ShowTest::SetUp();
        rows.clear();
    }
    // Decodes the bytes as the image data of an open file into a picture of
    // 256 colours, rowWidth wide and `height` high, and collects the rows
    // the row output stored.
    static int16_t Decode(const Bytes& data, int32_t rowWidth, uint16_t height = 4200) {
        SetCurrentFileName(testsupport::WriteFile("data.bin", data));
        // About 140 KB: kept off the test's stack.
        auto load = std::make_unique<GifLoad>();
        GifRasterRecord& raster = load->GifRaster;
        LoadContext context;
        context.fileName = Show.fileNameToOpen;
        if (!GifOpenFile(context, *load)) return 99;
        // A width the raster cannot take stores nothing; the decoder is
        // still asked with it.
        uint32_t bytes = 0;
        if (!GifSetUpRaster(raster, static_cast<uint16_t>(rowWidth), height, 256, &bytes)) {
            EXPECT_EQ(GifSetUpRaster(raster, 1, height, 256, &bytes), 1);
        }
        Bytes area(bytes, 0);
        raster.bits = area.data();
        int16_t result = LzwDecodeImage(*load, rowWidth);
        raster.bits = nullptr;
        GifCloseFile(*load);
        decodedRaster = raster;
        int stored = raster.nextRow < raster.height ? raster.nextRow : raster.height;
        for (int y = 0; y < stored; ++y) {
            auto start = area.begin() + static_cast<long>(raster.height - 1 - y) * raster.bytesPerRow;
            rows.emplace_back(start, start + raster.width);
        }
        return result;
    }
    static Bytes ImageData(int minCodeSize, const LzwCodes& codes) {
        Bytes out{static_cast<uint8_t>(minCodeSize)};
        Bytes blocks = SubBlocks(codes.bytes());
        out.insert(out.end(), blocks.begin(), blocks.end());
        return out;
    }
    // Every row handed over, one after the other; each has rowWidth pixels.
    static Bytes Delivered(int16_t rowWidth) {
        Bytes out;
        for (const Bytes& r : rows) {
            EXPECT_EQ(r.size(), static_cast<size_t>(rowWidth));
            out.insert(out.end(), r.begin(), r.end());
        }
        return out;
    }
};

struct StreamCase {
    const char* name;
    int minCodeSize;
    std::vector<int> codes;
    int16_t rowWidth;
    Bytes pixels;  // of the complete rows handed over
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class LzwStream : public LzwTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(LzwStream, DecodesToTheRowsOfItsStrings) {
    const StreamCase& c = GetParam();
    EXPECT_EQ(Decode(ImageData(c.minCodeSize, LzwCodes(c.minCodeSize).codes(c.codes)), c.rowWidth), 0);
    EXPECT_EQ(Delivered(c.rowWidth), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LzwStream,
    Values(StreamCase{"RootsAfterAClearCode", 2, {CLEAR, 1, 2, 3, 0, END}, 1, {1, 2, 3, 0}},
           // The previous string followed by its own first byte.
           StreamCase{"ACodeEqualToTheNextEntry", 2, {CLEAR, 1, 6, 7, END}, 1, {1, 1, 1, 1, 1, 1}},
           // 15 stands for entry 11, the one to come; it becomes the previous code.
           StreamCase{"ACodeBeyondTheNextEntry", 3, {CLEAR, 1, 2, 15, 11, END}, 1, {1, 2, 2, 2, 2, 2}},
           // From code 0: the first root adds entry 6 = 0 followed by 1.
           // The first code starts the table as a clear code would: 1 adds
           // no entry, so 6 is the next entry, 1 followed by 1.
           StreamCase{"NoLeadingClearCode", 2, {1, 6, END}, 1, {1, 1, 1}},
           StreamCase{"NoLeadingClearCodeThenAClearCode", 2, {2, 3, 6, CLEAR, 1, END}, 1, {2, 3, 2, 3, 1}},
           StreamCase{"NoLeadingClearCodeAndAFirstCodeThatIsNoRoot", 2, {7, 1, END}, 1, {0, 1}},
           // Sizes outside the format's 2..9 that encoders write all the same.
           StreamCase{"RootsOfCodeSizeOne", 1, {CLEAR, 1, 0, 4, END}, 1, {1, 0, 1, 0}},
           StreamCase{"RootsOfCodeSizeEleven", 11, {CLEAR, 300, 5, 2050, 2047, END}, 1, {44, 5, 44, 5, 255}},
           StreamCase{"SeveralClearCodesActAsOne", 2, {CLEAR, CLEAR, CLEAR, 1, 2, END}, 1, {1, 2}},
           // The second clear code is 4 bits wide, the code after it 3 again.
           StreamCase{"AClearCodeStartsTheTableAgain", 2, {CLEAR, 1, 2, 3, CLEAR, 3, 6, END}, 1, {1, 2, 3, 3, 3, 3}},
           StreamCase{"AClearCodeThenTheEndCode", 2, {CLEAR, 1, 2, CLEAR, END}, 2, {1, 2}},
           StreamCase{"TheFirstCodeAfterAClearCodeMustBeARoot", 2, {CLEAR, 7, 1, END}, 1, {0, 1}},
           // With 9 bits, the roots' bytes are the low 8 bits of their codes.
           StreamCase{"RootsOfCodeSizeNine", 9, {CLEAR, 300, 5, 511, END}, 1, {44, 5, 255}},
           StreamCase{"AStringCrossesARow", 2, {CLEAR, 1, 2, 6, 3, 3, END}, 3, {1, 2, 1, 2, 3, 3}},
           StreamCase{"AnEndCodeInTheMiddleOfARow", 2, {CLEAR, 1, 2, 3, 1, 2, END}, 4, {1, 2, 3, 1}},
           // Entry 11 gets itself as its prefix: the walk stops, the data end.
           StreamCase{"APrefixChainThatLoops", 3, {CLEAR, 1, 11, 2, 11, END}, 1, {1, 1, 1, 2}},
           // After the second clear code, 13 stands beyond the next entry
           // (10): 1 1. Then 11, the next entry, walks 13 as the table has
           // it now: written before the clear code as 10 followed by 2, and
           // 10 written again since as 1 1. 15 walks 11 the same way; 14
           // then walks 15, which this image never wrote: 0 followed by 0.
           // The third clear code brings the table's own strings back.
           StreamCase{"CodesBeyondTheNextEntryReachEntriesFromBeforeAClearCode",
                      3,
                      {CLEAR, 1, 2, 3, 10, 11, 12, CLEAR, 1, 13, 11, 15, 14, CLEAR, 1, 2, 10, END},
                      1,
                      {1, 2, 3, 1, 2, 2, 3, 3, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 0, 0, 1, 1, 2, 1, 2}}),
    [](const auto& info) { return info.param.name; });

TEST_F(LzwTest, CodesGrowFromNineToTenBitsAfterEntry511) {
    LzwCodes codes(8);
    codes.code(CLEAR);
    Bytes expected;
    for (int root = 0; root < 255; ++root) {
        codes.code(root);
        expected.push_back(static_cast<uint8_t>(root));
    }
    // 254 entries, 258 to 511, have been added.
    ASSERT_EQ(codes.width(), 10);
    codes.codes({258, END});
    expected.insert(expected.end(), {0, 1});
    EXPECT_EQ(Decode(ImageData(8, codes), 1), 0);
    EXPECT_EQ(Delivered(1), expected);
}

TEST_F(LzwTest, AFullTableStaysAtTwelveBitsAndAddsNoMore) {
    LzwCodes codes(2);
    codes.code(CLEAR);
    Bytes expected;
    // 4091 roots add the entries 6 to 4095; entry n is root n - 6 followed by root n - 5.
    auto root = [](int i) { return (i * 7 / 3) % 4; };
    for (int i = 0; i < 4091; ++i) {
        codes.code(root(i));
        expected.push_back(static_cast<uint8_t>(root(i)));
    }
    ASSERT_EQ(codes.width(), 12);
    codes.codes({4095, 2, 6, END});
    expected.insert(expected.end(), {static_cast<uint8_t>(root(4089)), static_cast<uint8_t>(root(4090)), 2,
                                     static_cast<uint8_t>(root(0)), static_cast<uint8_t>(root(1))});
    EXPECT_EQ(Decode(ImageData(2, codes), 1), 0);
    EXPECT_EQ(Delivered(1), expected);
}

// Image data longer than the 32 KB read buffer: some sub-block lies across
// its end and is read in two parts, and a file cut inside that sub-block
// still gives the rows before the cut.
TEST_F(LzwTest, ASubBlockAcrossTheReadBuffersEndArrivesWhole) {
    Bytes pixels;
    uint32_t x = 1;
    for (int i = 0; i < 48000; ++i) {
        x = x * 1103515245u + 12345u;
        pixels.push_back(static_cast<uint8_t>(x >> 24));
    }
    Bytes data = ImageData(8, LzwCodes(8).codes(LzwEncode(8, pixels)));
    ASSERT_GT(data.size(), 32768u + 255u);
    EXPECT_EQ(Decode(data, 240), 0);
    EXPECT_EQ(Delivered(240), pixels);

    rows.clear();
    data.resize(32768 + 100);
    EXPECT_EQ(Decode(data, 240), 0);
    Bytes delivered = Delivered(240);
    EXPECT_GT(delivered.size(), 20000u);
    EXPECT_EQ(delivered, Bytes(pixels.begin(), pixels.begin() + static_cast<long>(delivered.size())));
}

// A pattern that repeats makes strings of dozens of bytes, which leave in
// several 8-byte pieces and cross the rows of 37 pixels at every place.
TEST_F(LzwTest, LongStringsArriveWholeAcrossRows) {
    Bytes pixels;
    for (int i = 0; i < 6000; ++i) pixels.push_back(static_cast<uint8_t>((i % 13) * 7 % 4));
    EXPECT_EQ(Decode(ImageData(2, LzwCodes(2).codes(LzwEncode(2, pixels))), 37), 0);
    Bytes delivered = Delivered(37);
    EXPECT_EQ(delivered.size(), pixels.size() / 37 * 37);
    EXPECT_EQ(delivered, Bytes(pixels.begin(), pixels.begin() + static_cast<long>(delivered.size())));
}

TEST_F(LzwTest, DataThatRunOutEndTheDecodeWithZero) {
    Bytes packed = LzwCodes(2).codes({CLEAR, 1, 2, 3}).bytes();
    Bytes data{2, static_cast<uint8_t>(packed.size())};
    data.insert(data.end(), packed.begin(), packed.end());
    EXPECT_EQ(Decode(data, 3), 0);
    EXPECT_EQ(Delivered(3), (Bytes{1, 2, 3}));
}

struct ResultCase {
    const char* name;
    Bytes data;
    int16_t result;
};

void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class LzwResult : public LzwTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(LzwResult, TellsHowTheDecodeEnded) {
    EXPECT_EQ(Decode(GetParam().data, 1), GetParam().result);
    if (GetParam().result != 0) {
        EXPECT_TRUE(rows.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Results, LzwResult,
                         Values(ResultCase{"EndOfFileBeforeTheCodeSize", {}, -1},
                                ResultCase{"CodeSizeZero", {0, 1, 0x01, 0}, -20},
                                ResultCase{"CodeSizeTwelve", {12, 1, 0x01, 0}, -20},
                                ResultCase{"CodeSize255", {255, 1, 0x01, 0}, -20},
                                ResultCase{"CodeSizeTwoThenNothing", {2}, 0}),
                         [](const auto& info) { return info.param.name; });

// Clear codes give no pixels: a few thousand more of them than pixels end
// the data, so that no file can keep the decoder reading without pixels.
TEST_F(LzwTest, ThousandsOfClearCodesWithoutPixelsEndTheData) {
    for (auto [clears, rowsWanted] : std::initializer_list<std::pair<int, size_t>>{{4000, 2}, {5000, 1}}) {
        SCOPED_TRACE(clears);
        rows.clear();
        LzwCodes codes(2);
        codes.codes({CLEAR, 1});
        for (int i = 0; i < clears; ++i) codes.code(CLEAR);
        codes.codes({2, END});
        EXPECT_EQ(Decode(ImageData(2, codes), 1), 0);
        EXPECT_EQ(rows.size(), rowsWanted);
    }
}

// Once the row output has the picture's last row, no code after it is
// read: the rows stop at the picture's height instead of running on.
TEST_F(LzwTest, ThePicturesLastRowEndsTheDecode) {
    EXPECT_EQ(Decode(ImageData(2, LzwCodes(2).codes({CLEAR, 1, 2, 3, END})), 1, 1), 0);
    EXPECT_EQ(decodedRaster.nextRow, 1);
    EXPECT_EQ(rows, (std::vector<Bytes>{{1}}));
}

TEST_F(LzwTest, AWidthTheRowBufferCannotHoldDeliversNothing) {
    Bytes data = ImageData(2, LzwCodes(2).codes({CLEAR, 1, END}));
    EXPECT_EQ(Decode(data, 0), 0);
    EXPECT_EQ(Decode(data, GIF_ROW_BUFFER_SIZE + 1), 0);
    EXPECT_TRUE(rows.empty());
}

}  // namespace
}  // namespace giftest
