// SPDX-License-Identifier: MIT
// GDI objects and DCs: handles, stock objects, GetObject, selection, DC
// state, the live counts, and palette realisation over the system palette.
#include <algorithm>
#include <vector>

#include "platform/testing.h"
#include "support/test_support.h"

namespace {

using GdiObjectsTest = testsupport::ShowTest;

HBITMAP BlackBitmap(HDC dc, int width, int height) {
    BITMAPINFOHEADER h{40, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Without CBM_INIT no pixels or colour table are read, so both pointers can be null. These
    // tests need only a bitmap of a known size.
    return CreateDIBitmap(dc, &h, 0, nullptr, nullptr, DIB_RGB_COLORS);
}

// A palette of the given 0xRRGGBB colours.
HPALETTE Palette(const std::vector<uint32_t>& colors) {
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + colors.size() * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(colors.size());
    // Each colour is split into red, green and blue from the top byte down, so 0x123456 becomes
    // the entry 0x12, 0x34, 0x56.
    for (size_t i = 0; i < colors.size(); ++i)
        log->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(colors[i] >> 16),
                                           static_cast<BYTE>(colors[i] >> 8),
                                           static_cast<BYTE>(colors[i]), 0};
    return CreatePalette(log);
}

TEST_F(GdiObjectsTest, EveryObjectAndDcIsCountedUntilItGoes) {
    platform::LiveCounts start = platform::GetLiveCounts();
    HDC screen = GetDC(0);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = BlackBitmap(screen, 2, 2);
    HPALETTE palette = Palette({0x123456});
    ASSERT_NE(screen, 0);
    ASSERT_NE(memory, 0);
    ASSERT_NE(bitmap, 0);
    ASSERT_NE(palette, 0);
    EXPECT_EQ(platform::GetLiveCounts().dcs, start.dcs + 2);
    EXPECT_EQ(platform::GetLiveCounts().gdiObjects, start.gdiObjects + 2);

    // Stock objects are not counted, and deleting one keeps it.
    HGDIOBJ stock[] = {GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH),
                       GetStockObject(DEFAULT_PALETTE)};
    for (HGDIOBJ s : stock) {
        EXPECT_NE(s, 0);
        // Deleting a stock object reports success but does nothing, as the unchanged handle and
        // count below confirm.
        EXPECT_EQ(DeleteObject(s), TRUE);
    }
    EXPECT_EQ(GetStockObject(BLACK_BRUSH), stock[0]);
    EXPECT_EQ(platform::GetLiveCounts().gdiObjects, start.gdiObjects + 2);

    // A DC is no object and an object no DC.
    EXPECT_EQ(DeleteObject(memory), FALSE);
    // Handles are checked for their kind, so the wrong delete call fails and leaves the object
    // alive for the right one further down.
    EXPECT_EQ(DeleteDC(bitmap), FALSE);
    EXPECT_EQ(DeleteDC(screen), FALSE);  // GetDC's DCs go back through ReleaseDC

    EXPECT_EQ(DeleteObject(bitmap), TRUE);
    // A handle is dead once deleted, so a second deletion fails and does not lower the count
    // again. The repeated ReleaseDC below follows the same rule.
    EXPECT_EQ(DeleteObject(bitmap), FALSE);
    EXPECT_EQ(DeleteObject(palette), TRUE);
    EXPECT_EQ(DeleteDC(memory), TRUE);
    EXPECT_EQ(ReleaseDC(0, screen), 1);
    EXPECT_EQ(ReleaseDC(0, screen), 0);
    // Everything made here is gone, so the counts must be back exactly where they started.
    EXPECT_EQ(platform::GetLiveCounts(), start);
}

TEST_F(GdiObjectsTest, GetObjectDescribesBitmapsAndPalettes) {
    HDC screen = GetDC(0);
    // The negative height only sets the row order. GetObject reports the plain size, 3.
    HBITMAP bitmap = BlackBitmap(screen, 5, -3);
    BITMAP info{};
    EXPECT_EQ(GetObject(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, 5);
    EXPECT_EQ(info.bmHeight, 3);
    // Device bitmaps hold 32 bits a pixel whatever the header said: 5 pixels of 4 bytes make 20. A
    // 24-bit row would have been 15 bytes, padded to 16.
    EXPECT_EQ(info.bmWidthBytes, 20);
    EXPECT_EQ(info.bmPlanes, 1);
    EXPECT_EQ(info.bmBitsPixel, 32);

    HPALETTE palette = Palette({1, 2, 3});
    WORD entries = 0;
    // For a palette GetObject writes just the number of entries as a WORD and returns the 2 bytes
    // written.
    EXPECT_EQ(GetObject(palette, sizeof entries, &entries), 2);
    EXPECT_EQ(entries, 3);
    EXPECT_EQ(GetObject(GetStockObject(DEFAULT_PALETTE), sizeof entries, &entries), 2);
    // The default palette holds the 20 static colours. They are what leaves 236 of the 256 system
    // entries free in the realisation tests.
    EXPECT_EQ(entries, 20);

    DeleteObject(bitmap);
    DeleteObject(palette);
    EXPECT_EQ(GetObject(bitmap, sizeof info, &info), 0);
    ReleaseDC(0, screen);
}

TEST_F(GdiObjectsTest, HandlesAreNeverZeroAndReusedOnlyAfterDeletion) {
    HDC screen = GetDC(0);
    std::vector<HPALETTE> live;
    // All fifty stay alive together, so no handle may be handed out twice.
    for (int i = 0; i < 50; ++i) live.push_back(Palette({static_cast<uint32_t>(i)}));
    HBITMAP bitmap = BlackBitmap(screen, 1, 1);
    for (HPALETTE p : live) {
        EXPECT_NE(p, 0);
        // Bitmaps, palettes and DCs must differ from one another as well, which lets a call tell
        // from the handle alone what it was given.
        EXPECT_NE(p, bitmap);
        EXPECT_NE(p, screen);
    }
    std::vector<HPALETTE> sorted = live;
    std::sort(sorted.begin(), sorted.end());
    // Sorting brings equal handles side by side, so finding no equal neighbours proves them all
    // different.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    for (HPALETTE p : live) DeleteObject(p);
    DeleteObject(bitmap);
    ReleaseDC(0, screen);
}

TEST_F(GdiObjectsTest, DcsKeepOriginBackgroundModeAndSelections) {
    HDC screen = GetDC(0);
    HDC memory = CreateCompatibleDC(screen);

    // SetWindowOrg returns the previous origin packed into a DWORD, x in the low word and y in the
    // high one. A new DC starts at (0, 0), and the -1 set here comes back below as 0xFFFF.
    EXPECT_EQ(SetWindowOrg(memory, -1, 7), 0u);
    EXPECT_EQ(SetWindowOrg(memory, 0, 0), static_cast<DWORD>(MAKELPARAM(0xFFFF, 7)));

    // The previous mode is returned, which shows that a new DC starts out OPAQUE.
    EXPECT_EQ(SetBkMode(memory, TRANSPARENT), OPAQUE);
    EXPECT_EQ(SetBkMode(memory, OPAQUE), TRANSPARENT);

    HPALETTE palette = Palette({0x010203});
    EXPECT_EQ(SelectPalette(memory, palette, FALSE), GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(SelectPalette(memory, GetStockObject(DEFAULT_PALETTE), FALSE), palette);

    // A memory DC holds a stand-in until a real bitmap comes, and gives it
    // back so that it can be selected again; only a memory DC takes bitmaps.
    HBITMAP first = BlackBitmap(screen, 2, 2);
    HBITMAP second = BlackBitmap(screen, 3, 3);
    HGDIOBJ standIn = SelectObject(memory, first);
    EXPECT_NE(standIn, 0);
    EXPECT_EQ(SelectObject(memory, second), first);
    EXPECT_EQ(SelectObject(memory, standIn), second);
    EXPECT_EQ(SelectObject(screen, first), 0);

    // Deleting a bitmap or palette still selected leaves the DC usable.
    SelectObject(memory, first);
    SelectPalette(memory, palette, FALSE);
    DeleteObject(first);
    DeleteObject(palette);
    EXPECT_EQ(SelectObject(memory, second), standIn);
    EXPECT_EQ(SelectPalette(memory, GetStockObject(DEFAULT_PALETTE), FALSE),
              GetStockObject(DEFAULT_PALETTE));
    EXPECT_EQ(RealizePalette(memory), 0u);

    DeleteDC(memory);
    DeleteObject(second);
    ReleaseDC(0, screen);
}

// ---- Palette realisation -----------------------------------------------------

struct RealizeTest : testsupport::ShowTest {
    void SetUp() override {
        ShowTest::SetUp();
        screen = GetDC(0);
    }
    void TearDown() override {
        // Palettes made through Realize are kept until here so that a test can realise the same
        // handle again through palettes.back().
        for (HPALETTE p : palettes) DeleteObject(p);
        ReleaseDC(0, screen);
        ShowTest::TearDown();
    }
    UINT Realize(const std::vector<uint32_t>& colors, BOOL background = FALSE) {
        palettes.push_back(Palette(colors));
        return Realize(palettes.back(), background);
    }
    // The palette is selected only for the one realisation and the earlier one is then put back,
    // so what carries over from call to call is the system palette. A background realisation may
    // use free entries but not take over used ones.
    UINT Realize(HPALETTE palette, BOOL background = FALSE) {
        HPALETTE previous = SelectPalette(screen, palette, background);
        UINT n = RealizePalette(screen);
        SelectPalette(screen, previous, FALSE);
        return n;
    }
    static std::vector<uint32_t> Distinct(int count, uint32_t first) {
        std::vector<uint32_t> c;
        // Steps of 3 keep the colours distinct. 300 of them from 0x010000 end at 0x010381 and meet
        // none of the static colours.
        for (int i = 0; i < count; ++i) c.push_back(first + static_cast<uint32_t>(i) * 3);
        return c;
    }
    HDC screen = 0;
    std::vector<HPALETTE> palettes;
};

TEST_F(RealizeTest, OnlyColoursNewToTheSystemPaletteAreCounted) {
    // The system palette keeps its colours between calls. Three go in here, the repeat adds none,
    // and the next palette shares two of its three and adds one.
    EXPECT_EQ(Realize({0x112233, 0x445566, 0x778899}), 3u);
    EXPECT_EQ(Realize(palettes.back()), 0u) << "the same palette again";
    EXPECT_EQ(Realize({0x445566, 0x778899, 0xAABBCC}), 1u) << "two colours already mapped";
    EXPECT_EQ(Realize({0x000000, 0xFFFFFF, 0x800000, 0xC0C0C0, 0x808080}), 0u) << "static colours";
    EXPECT_EQ(Realize(GetStockObject(DEFAULT_PALETTE)), 0u);
    EXPECT_EQ(Realize({0x0F0F0F, 0x0F0F0F}), 1u) << "a colour twice";
}

TEST_F(RealizeTest, ResetForgetsRealisedColours) {
    EXPECT_EQ(Realize({0x112233, 0x445566}), 2u);
    // After the reset the same palette handle still works, but both its colours count as new
    // again.
    platform::ResetUser();
    EXPECT_EQ(Realize(palettes.back()), 2u);
}

TEST_F(RealizeTest, ThereAreTwoHundredThirtySixFreeEntries) {
    // Of the 256 entries 20 are static, so 236 of the 300 colours find a place and 64 do not.
    // Realising the palette again cannot squeeze the rest in.
    EXPECT_EQ(Realize(Distinct(300, 0x010000)), 236u);
    EXPECT_EQ(Realize(palettes.back()), 0u) << "nothing more can be mapped in place";
    // A background palette makes do with a full system palette...
    EXPECT_EQ(Realize(Distinct(5, 0x200000), TRUE), 0u);
    // ...while a foreground one takes the free entries over.
    EXPECT_EQ(Realize(palettes.back(), FALSE), 5u);
    // The foreground palette before this emptied the free entries and used 5 of them, so 231 are
    // left and even a background palette gets all 10 of its colours.
    EXPECT_EQ(Realize(Distinct(10, 0x300000), TRUE), 10u);
}

TEST_F(RealizeTest, UpdateColorsChangesNothingAndSucceeds) {
    EXPECT_EQ(UpdateColors(screen), TRUE);
    // Success depends on a valid DC; a zero handle is refused.
    EXPECT_EQ(UpdateColors(0), FALSE);
}

}  // namespace
