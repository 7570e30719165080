// SPDX-License-Identifier: MIT
// The PCX header: what is refused, the DIB it sets up and the colour table
// chosen for it.
#include "pcx/pcx_test.h"

namespace {

using testsupport::Bytes;
using testsupport::PcxBytes;
using testsupport::PcxTest;

// A 16-colour planar picture of 8 x 1 whose data are all there.
PcxBytes Planar16() { return PcxBytes().kind(1, 4).window(8, 1).data({1, 0, 2, 0, 3, 0, 4, 0}); }

// ---- Refusals ------------------------------------------------------------------

struct RefusedCase {
    const char* name;
    // The case holds the builder, not finished bytes; the test turns it into a file when it runs.
    PcxBytes file;
};

// The fixture serves both the TEST_P below and a plain TEST_F. The plain one has no parameter, so
// it must not call GetParam().
class PcxRefused : public PcxTest, public ::testing::WithParamInterface<RefusedCase> {};

// Both halves matter: the result tells the caller there is no picture, and the empty show proves
// that a load given up part way left nothing behind.
TEST_P(PcxRefused, GivesNoPictureAndLeavesTheShowEmpty) {
    EXPECT_EQ(Load(GetParam().file.bytes()), 0);
    EXPECT_TRUE(Empty());
}

// rawWindow takes xMin, yMin, xMax, yMax, and a size is max - min + 1. So 5..4 is a width of 0,
// 0..32767 is 32768, one more than a signed 16-bit number holds, and -32768..32767 is 65536, which
// 16 bits would cut to 0. For the big squares, a 24-bit row is 98304 bytes and 32767 of them pass
// 2^31, while 8-bit rows of 32768 bytes come to 1073709056, which fits a signed size and so gets
// as far as the allocation.
INSTANTIATE_TEST_SUITE_P(
    Headers, PcxRefused,
    ::testing::Values(
        RefusedCase{"ManufacturerNot10", Planar16().manufacturer(11)},
        RefusedCase{"ManufacturerZero", Planar16().manufacturer(0)},
        RefusedCase{"XMaxBelowXMin", Planar16().rawWindow(5, 0, 4, 0)},
        RefusedCase{"YMaxBelowYMin", Planar16().rawWindow(0, 3, 7, -1)},
        RefusedCase{"Width32768", PcxBytes().kind(8, 1).rawWindow(0, 0, 32767, 0).bytesPerLine(2)},
        RefusedCase{"WidthWrapping16Bits", PcxBytes().kind(8, 1).rawWindow(-32768, 0, 32767, 0).bytesPerLine(2)},
        RefusedCase{"Height32768", PcxBytes().kind(8, 1).rawWindow(0, -1, 0, 32766)},
        // 24 bits of 32767 x 32767 do not fit the DIB's signed sizes.
        RefusedCase{"Rgb32767Square", PcxBytes().kind(8, 3).window(32767, 32767)},
        // 8 bits of 32767 x 32767 fit, but no block of a gigabyte is had.
        RefusedCase{"Packed32767SquareNotAllocated", PcxBytes().kind(8, 1).window(32767, 32767)},
        RefusedCase{"ThreeBitsOnePlane", PcxBytes().kind(3, 1).window(8, 1)},
        RefusedCase{"TwoBitsTwoPlanes", PcxBytes().kind(2, 2).window(8, 1)},
        RefusedCase{"FourBitsFourPlanes", PcxBytes().kind(4, 4).window(8, 1)},
        RefusedCase{"TwoPlanesOfOneBit", PcxBytes().kind(1, 2).window(8, 1)},
        RefusedCase{"FourPlanesOfEightBits", PcxBytes().kind(8, 4).window(8, 1)},
        RefusedCase{"PlanesZero", PcxBytes().kind(8, 0).window(8, 1)},
        RefusedCase{"BitsZero", PcxBytes().kind(0, 1).window(8, 1)},
        RefusedCase{"FivePlanesOfOneBit", PcxBytes().kind(1, 5).window(8, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcxRefused, AFileShorterThanItsHeaderIsNoPicture) {
    Bytes file = Planar16().bytes();
    // The PCX header is 128 bytes, so the file ends one byte short of it.
    file.resize(127);
    EXPECT_EQ(Load(file), 0);
    EXPECT_TRUE(Empty());
    // A file that cannot be opened gives the same result as a refused one.
    EXPECT_EQ(LoadPath(testsupport::ScratchDir() + "/MISSING.PCX"), 0);
}

// ---- Geometry ------------------------------------------------------------------

struct GeometryCase {
    const char* name;
    uint8_t bits, planes;
    int width, height;
    // One-plane pictures are widened to a multiple of 4 pixels, so 321 becomes 324 and 33 becomes
    // 36. Pictures of several planes keep their width, as 17 and the 24-bit 5 do.
    int32_t dibWidth;
    uint16_t dibBits;
    // Bytes of one DIB row, padded to 4 bytes and reckoned from dibWidth: 36 pixels of 4 bits are
    // 144 bits, which take five 32-bit words, or 20 bytes.
    uint32_t rowBytes;
    // Entries in the DIB's colour table: 2 for one plane of one bit, otherwise 16 here, even for
    // the 24-bit picture.
    uint32_t colors;
};

class PcxDibSetUp : public PcxTest, public ::testing::WithParamInterface<GeometryCase> {};

// Version 4 is chosen because the loader reads no trailer for it. The table size then depends on
// the kind alone and cannot become 256.
TEST_P(PcxDibSetUp, TheDibHeaderFollowsTheWindowAndTheKind) {
    const GeometryCase& c = GetParam();
    ASSERT_EQ(Load(PcxBytes().version(4).rampColors().kind(c.bits, c.planes).window(c.width, c.height).bytes()), 1);
    BITMAPINFOHEADER info{};
    Bytes packed = Packed();
    // The size is asserted before the copy, so a packed DIB that is too short ends the test
    // instead of being read past its end.
    ASSERT_GE(packed.size(), sizeof info);
    std::memcpy(&info, packed.data(), sizeof info);
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, c.dibWidth);
    EXPECT_EQ(info.biHeight, c.height);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, c.dibBits);
    EXPECT_EQ(info.biCompression, 0u);
    EXPECT_EQ(info.biSizeImage, c.rowBytes * static_cast<uint32_t>(c.height));
    EXPECT_EQ(info.biClrUsed, c.colors);
    EXPECT_EQ(info.biClrImportant, c.colors);
    // A packed DIB is header, colour table and rows with nothing between them. Packed321 gives 40
    // + 4 * 16 + 324 * 2 = 752 bytes.
    EXPECT_EQ(packed.size(), 40 + 4 * c.colors + info.biSizeImage);
    // The header block holds the same header and table, apart.
    ASSERT_NE(Show.CurrentImage.headerBlock, Show.CurrentImage.packedDib);
    auto* header = static_cast<const uint8_t*>(GlobalLock(Show.CurrentImage.headerBlock));
    // The header block ends where the colour table ends: 104 bytes for 16 entries, 48 for 2. The
    // comparison after it reads exactly that many bytes from both blocks.
    EXPECT_EQ(GlobalSize(Show.CurrentImage.headerBlock), 40 + 4 * c.colors);
    EXPECT_EQ(std::memcmp(header, packed.data(), 40 + 4 * c.colors), 0);
    // Balances the GlobalLock above; the pointer in header must not be used after this.
    GlobalUnlock(Show.CurrentImage.headerBlock);
    EXPECT_EQ(Show.CurrentImage.imagePresent, 1);
    EXPECT_NE(Show.CurrentImage.palette, 0);
    EXPECT_NE(Show.CurrentImage.deviceBitmap, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PcxDibSetUp,
    ::testing::Values(
        GeometryCase{"Packed321", 8, 1, 321, 2, 324, 8, 324, 16},
        GeometryCase{"Packed320", 8, 1, 320, 2, 320, 8, 320, 16},
        GeometryCase{"Packed1", 8, 1, 1, 1, 4, 8, 4, 16},
        GeometryCase{"FourPlanes640x350", 1, 4, 640, 350, 640, 4, 320, 16},
        GeometryCase{"ThreePlanesAreFourBits", 1, 3, 17, 3, 17, 4, 12, 16},
        GeometryCase{"MonoWidthRoundedUpTo4", 1, 1, 10, 2, 12, 1, 4, 2},
        GeometryCase{"Mono33", 1, 1, 33, 1, 36, 1, 8, 2},
        // One plane of 2 or 4 bits: a 4-bit DIB, widened like any one-plane picture.
        GeometryCase{"TwoBitsWidthRoundedUpTo4", 2, 1, 10, 2, 12, 4, 8, 16},
        GeometryCase{"TwoBits320", 2, 1, 320, 200, 320, 4, 160, 16},
        GeometryCase{"FourBits33", 4, 1, 33, 3, 36, 4, 20, 16},
        GeometryCase{"FourBits1", 4, 1, 1, 1, 4, 4, 4, 16},
        GeometryCase{"Rgb5", 8, 3, 5, 2, 5, 24, 16, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Colour tables -------------------------------------------------------------

enum class Colors { Ramp, AllBlack, OneNonBlack, EqualPair, DistinctPair };
// Where the expected colours come from: the file header's triples, the BUILT_IN table, the ramp
// that the test trailer holds, or black for entry 0 and white for entry 1.
enum class Expect { Header, BuiltIn, Trailer, BlackWhite };

struct ColorCase {
    const char* name;
    uint8_t version;
    uint8_t bits, planes;
    Colors colors;
    // An int rather than a byte, so that -1 stays apart from every marker value a file can hold.
    int trailerMarker;  // -1: no trailer
    // The expected biClrUsed, and also the number of entries the test compares.
    uint32_t count;
    Expect expect;
};

// Entries are 0xRRGGBB and their order counts, since pixel values index them. White stands twice,
// at 7 and 15, so a swap of those two would not show.
constexpr uint32_t BUILT_IN[16] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF,
                                   0x00FFFF, 0xFFFFFF, 0xFF5555, 0x555555, 0x00AA00, 0x0000AA,
                                   0xFFFF55, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

class PcxColorTable : public PcxTest, public ::testing::WithParamInterface<ColorCase> {};

TEST_P(PcxColorTable, ComesFromTheTrailerTheHeaderOrTheBuiltInColours) {
    const ColorCase& c = GetParam();
    PcxBytes file = PcxBytes().version(c.version).kind(c.bits, c.planes).window(8, 1);
    // AllBlack sets nothing, because header colours that were not given stay zero. OneNonBlack
    // sets a single blue byte to 1, the smallest change that makes the header count as holding
    // colours.
    switch (c.colors) {
    case Colors::Ramp: file.rampColors(); break;
    case Colors::AllBlack: break;
    case Colors::OneNonBlack: file.color(9, 0, 0, 1); break;
    case Colors::EqualPair: file.color(0, 40, 50, 60).color(1, 40, 50, 60); break;
    case Colors::DistinctPair: file.color(0, 0, 0, 128).color(1, 255, 255, 0); break;
    }
    // The header colours are set whether or not a trailer follows, so a case with both shows which
    // of the two the loader prefers.
    if (c.trailerMarker >= 0) file.trailer(static_cast<uint8_t>(c.trailerMarker));
    ASSERT_EQ(Load(file.bytes()), 1);
    ASSERT_EQ(Info().biClrUsed, c.count);
    PcxBytes colors = file;  // the header colours as written
    for (uint32_t k = 0; k < c.count; ++k) {
        uint32_t want = 0;
        switch (c.expect) {
        case Expect::Header:
            // Header colours are red, green, blue triples: entry 9 lies at bytes 27 to 29, which
            // OneNonBlack turns into 0x000001.
            want = (uint32_t{colors.colors[3 * k]} << 16) | (uint32_t{colors.colors[3 * k + 1]} << 8) |
                   colors.colors[3 * k + 2];
            break;
        case Expect::BuiltIn: want = BUILT_IN[k]; break;
        // The ramp differs in every entry, so a shifted or reordered table is caught. Entry 200 is
        // red 200, green 55, blue 100, or 0xC83764.
        case Expect::Trailer: want = (k << 16) | ((255 - k) << 8) | (k / 2); break;
        case Expect::BlackWhite: want = k ? 0xFFFFFF : 0; break;
        }
        EXPECT_EQ(Color(static_cast<int>(k)), want) << "entry " << k;
    }
}

// Together the cases fix an order of choice. A version 5 file with marker 12 takes the 256 trailer
// colours, whatever its kind. Otherwise one plane of one bit keeps its two header colours if they
// differ, even in version 3, and becomes black and white if they are equal. The other kinds take
// the built-in colours in versions 0, 1 and 3, or when the whole header table is black, and the
// header's colours in versions 2, 4 and 5.
INSTANTIATE_TEST_SUITE_P(
    Choices, PcxColorTable,
    ::testing::Values(
        ColorCase{"Version5TrailerTaken", 5, 8, 1, Colors::Ramp, 12, 256, Expect::Trailer},
        ColorCase{"Version5WrongMarker", 5, 8, 1, Colors::Ramp, 13, 16, Expect::Header},
        ColorCase{"Version5ShortFileWithoutTrailer", 5, 8, 1, Colors::Ramp, -1, 16, Expect::Header},
        // Nothing tells a planar file whose byte 769 from the end is 12
        // from one with a trailer.
        ColorCase{"Version5PlanarTakenByAccident", 5, 1, 4, Colors::Ramp, 12, 256, Expect::Trailer},
        ColorCase{"Version4NeverReadsATrailer", 4, 8, 1, Colors::Ramp, 12, 16, Expect::Header},
        ColorCase{"Version3AlwaysBuiltIn", 3, 1, 4, Colors::Ramp, -1, 16, Expect::BuiltIn},
        ColorCase{"Version0AlwaysBuiltIn", 0, 1, 3, Colors::Ramp, -1, 16, Expect::BuiltIn},
        ColorCase{"Version1AlwaysBuiltIn", 1, 8, 1, Colors::Ramp, -1, 16, Expect::BuiltIn},
        ColorCase{"Version2AllBlackBuiltIn", 2, 1, 4, Colors::AllBlack, -1, 16, Expect::BuiltIn},
        ColorCase{"Version5AllBlackBuiltIn", 5, 1, 4, Colors::AllBlack, -1, 16, Expect::BuiltIn},
        ColorCase{"OneNonBlackKeepsAll", 5, 1, 4, Colors::OneNonBlack, -1, 16, Expect::Header},
        ColorCase{"Version2OneNonBlackKeepsAll", 2, 1, 4, Colors::OneNonBlack, -1, 16, Expect::Header},
        ColorCase{"RgbTakesTheHeaderSetUp", 5, 8, 3, Colors::Ramp, -1, 16, Expect::Header},
        // One plane of 2 or 4 bits follows the rules of the 16-colour planes.
        ColorCase{"TwoBitsHeader", 5, 2, 1, Colors::Ramp, -1, 16, Expect::Header},
        ColorCase{"TwoBitsVersion3BuiltIn", 3, 2, 1, Colors::Ramp, -1, 16, Expect::BuiltIn},
        ColorCase{"TwoBitsAllBlackBuiltIn", 5, 2, 1, Colors::AllBlack, -1, 16, Expect::BuiltIn},
        ColorCase{"FourBitsVersion2OneNonBlackKeepsAll", 2, 4, 1, Colors::OneNonBlack, -1, 16, Expect::Header},
        ColorCase{"FourBitsVersion0BuiltIn", 0, 4, 1, Colors::Ramp, -1, 16, Expect::BuiltIn},
        ColorCase{"FourBitsTakenByAccident", 5, 4, 1, Colors::Ramp, 12, 256, Expect::Trailer},
        ColorCase{"MonoBlackPairIsBlackOnWhite", 2, 1, 1, Colors::AllBlack, -1, 2, Expect::BlackWhite},
        ColorCase{"MonoEqualPairIsBlackOnWhite", 5, 1, 1, Colors::EqualPair, -1, 2, Expect::BlackWhite},
        ColorCase{"MonoDistinctPairKept", 5, 1, 1, Colors::DistinctPair, -1, 2, Expect::Header},
        ColorCase{"MonoDistinctPairKeptInVersion3", 3, 1, 1, Colors::DistinctPair, -1, 2, Expect::Header},
        ColorCase{"MonoTrailerTaken", 5, 1, 1, Colors::AllBlack, 12, 256, Expect::Trailer}),
    [](const auto& info) { return std::string(info.param.name); });

// Guards against scaling or masking the components: 255 and 128 must come out as 0xFF and 0x80.
// Entry 5 was not set and stays black, since one colour that is not black keeps the whole header
// table.
TEST_F(PcxColorTable, HeaderBytesAreTakenWhole) {
    ASSERT_EQ(Load(PcxBytes().version(5).kind(1, 4).window(8, 1).color(3, 255, 255, 255).color(4, 255, 0, 128)
                       .bytes()),
              1);
    EXPECT_EQ(Color(3), 0xFFFFFFu);
    EXPECT_EQ(Color(4), 0xFF0080u);
    EXPECT_EQ(Color(5), 0u);
}

// ---- Resources -----------------------------------------------------------------

struct FaultCase {
    const char* name;
    // Counted in the order the loader allocates, so a new allocation in LoadPcx shifts the numbers
    // of the steps after it.
    int failAllocation;  // n-th allocation of the load fails; 0: none
    int failGdi;         // n-th GDI creation fails; 0: none
    int16_t result;
    // Whether the palette and the device bitmap are expected to exist after the load.
    bool palette, bitmap;
};

class PcxFaults : public PcxTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(PcxFaults, EveryFailureGivesBackWhatTheLoadTook) {
    const FaultCase& c = GetParam();
    Bytes file = Planar16().bytes();
    SetCurrentFileName(testsupport::WriteFile("PIC.PCX", file));
    // Armed only after the file is written and named, so that the count starts with the load
    // itself.
    platform::FailNthAllocation(c.failAllocation);
    platform::FailNthGdiCreation(c.failGdi);
    EXPECT_EQ(RunLoader(LoadPcx, 0), c.result);
    // Both faults are switched off before the checks, so that one which did not fire cannot strike
    // later code.
    platform::FailNthAllocation(0);
    platform::FailNthGdiCreation(0);
    EXPECT_EQ(Show.CurrentImage.palette != 0, c.palette);
    EXPECT_EQ(Show.CurrentImage.deviceBitmap != 0, c.bitmap);
    // The flag marks a picture that loaded without a device bitmap. A refused load leaves it 0,
    // although it has no bitmap either.
    EXPECT_EQ(Show.CurrentImage.bitmapFailed, c.result && !c.bitmap ? 1 : 0);
    if (c.result == 0) {
        EXPECT_TRUE(Empty());
    }
    EXPECT_EQ(platform::GetLiveCounts().files, baseline.files) << "the file is closed on every path";
}

// Not every failure is fatal. Without the read buffer, the header block or the packed DIB there is
// no picture, and what was already taken must be given back. Without the palette record or the
// palette the load still succeeds and makes its bitmap, and without the bitmap it still keeps its
// palette.
INSTANTIATE_TEST_SUITE_P(
    Steps, PcxFaults,
    ::testing::Values(FaultCase{"ReadBuffer", 1, 0, 0, false, false},
                      FaultCase{"HeaderBlock", 2, 0, 0, false, false},
                      FaultCase{"PaletteRecord", 3, 0, 1, false, true},
                      FaultCase{"PackedDib", 4, 0, 0, false, false},
                      FaultCase{"Palette", 0, 1, 1, false, true},
                      FaultCase{"DeviceBitmap", 0, 2, 1, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A 24-bit picture decodes through a line buffer; when that cannot be had,
// the steps go straight into the rows by another route. Every refused
// allocation that still leaves a picture must leave the same pixels: planes
// red, green, blue in the file, blue, green, red in the DIB.
TEST_F(PcxTest, EveryRefusalThatStillShowsA24BitPictureShowsItsPixels) {
    // An odd width, so each plane line needs a fill byte: 5 pixels are stored as 6 bytes.
    constexpr int W = 5, H = 3;
    Bytes plain;
    for (int y = 0; y < H; ++y)
        for (int plane = 0; plane < 3; ++plane) {
            // Each plane has its own range of values, 1 to 25, 41 to 65 and 81 to 105, so swapped
            // planes or shifted rows show up. No value is 0, which keeps pixels apart from the
            // fill byte.
            for (int x = 0; x < W; ++x) plain.push_back(static_cast<uint8_t>(40 * plane + 10 * y + x + 1));
            plain.push_back(0);  // the plane line's fill byte to an even length
        }
    SetCurrentFileName(testsupport::WriteFile("RGB.PCX", PcxBytes().kind(8, 3).window(W, H).encoded(plain).bytes()));
    int shown = 0;
    // Each round refuses a different allocation. Once n passes the last one the load makes,
    // nothing is refused and the ordinary picture is compared.
    for (int n = 1; n <= 12; ++n) {
        platform::FailNthAllocation(n);
        const int16_t result = RunLoader(LoadPcx, 0);
        platform::FailNthAllocation(0);
        // Refusals that end without a picture are allowed here; only rounds that leave a packed
        // DIB have pixels to compare.
        if (result == 0 || !Show.CurrentImage.packedDib) continue;
        ++shown;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Red comes from plane 0, green from plane 1 and blue from plane 2. Pixel (0, 0)
                // holds 1, 41 and 81, so 0x012951 is expected.
                const uint32_t want = (uint32_t(10 * y + x + 1) << 16) | (uint32_t(40 + 10 * y + x + 1) << 8) |
                                      uint32_t(80 + 10 * y + x + 1);
                ASSERT_EQ(Pixel(x, y), want) << "allocation " << n << " refused, pixel " << x << ", " << y;
            }
    }
    EXPECT_GE(shown, 3) << "the palette record, the line buffer and no refusal at all each leave a picture";
}

// A 256-colour trailer is the file's own: all black, it stays all black (the
// built-in colours stand in for header colours only).
TEST_F(PcxTest, AnAllBlackTrailerKeepsItsColours) {
    PcxBytes file = PcxBytes().kind(8, 1).window(4, 1).encoded({0, 1, 2, 3});
    // The trailer is put together by hand, marker 12 and then 256 black triples, 769 bytes in all,
    // because trailer() would write the ramp.
    file.tail.push_back(12);
    file.tail.insert(file.tail.end(), 768, 0);
    ASSERT_EQ(Load(file.bytes()), 1);
    ASSERT_EQ(Info().biClrUsed, 256u);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(Color(k), 0u) << "entry " << k;
}

// ---- The window ----------------------------------------------------------------

LRESULT PlainProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    // Does nothing of its own, so a change of title or size in these tests comes from the
    // LoadChosenFile call.
    return DefWindowProc(w, message, wParam, lParam);
}

// Gives each test a real top-level window titled "Before", so that a title the loader sets can be
// told from the first one.
class PcxWindow : public PcxTest {
protected:
    void SetUp() override {
        PcxTest::SetUp();
        WNDCLASS wc{};
        wc.lpfnWndProc = PlainProc;
        wc.hInstance = 1;
        wc.lpszClassName = "PcxTestWindow";
        RegisterClass(&wc);
        window = CreateWindow("PcxTestWindow", "Before", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, 0, 0, 1, nullptr);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // valid window.
        ASSERT_NE(window, 0);
    }
    void TearDown() override {
        // The window goes before the base fixture is torn down, the reverse of the order in SetUp.
        DestroyWindow(window);
        PcxTest::TearDown();
    }
    std::string Title() {
        char text[256] = {};
        GetWindowText(window, text, sizeof text);
        return text;
    }
    HWND window = 0;
};

TEST_F(PcxWindow, ARefusedFileLeavesTheSizeAndTitlesTheWindow) {
    RECT before;
    GetWindowRect(window, &before);
    // Only the manufacturer byte is wrong; the rest is the valid 16-colour picture, so the refusal
    // has a single cause.
    SetCurrentFileName(testsupport::WriteFile("BAD.PCX", Planar16().manufacturer(9).bytes()));
    EXPECT_EQ(LoadChosenFile(window), 0);
    RECT after;
    GetWindowRect(window, &after);
    // The title changes even though the load fails, and it is the file name without its directory.
    EXPECT_EQ(Title(), "BAD.PCX");
    // Only width and height are compared; the window's position is left open.
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
}

TEST_F(PcxWindow, ALoadedPictureTitlesAndSizesTheWindow) {
    SetCurrentFileName(testsupport::WriteFile("GOOD.PCX", PcxBytes().kind(8, 1).window(21, 9).bytes()));
    EXPECT_EQ(LoadChosenFile(window), 1);
    EXPECT_EQ(Title(), "GOOD.PCX");
    RECT client;
    // The client area is measured because the picture has to fit inside the frame and caption,
    // which GetWindowRect would include.
    GetClientRect(window, &client);
    // 21 pixels of one 8-bit plane make a DIB 24 wide. The height of 9 is not rounded.
    EXPECT_EQ(client.right - client.left, 24) << "the DIB's width, W rounded up to 4";
    EXPECT_EQ(client.bottom - client.top, 9);
}

}  // namespace
