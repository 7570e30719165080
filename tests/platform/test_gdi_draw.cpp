// SPDX-License-Identifier: MIT
// BitBlt and FillRect: logical coordinates under the window origin, clipping
// to the source bitmap, the client area and the paint rectangle, and the
// palette-changed notice.
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "support/test_support.h"

namespace {

using Pixels = std::vector<uint32_t>;  // row by row from the top

// Colours are written as 0xRRGGBB. The top row of the source picture differs only in red and the
// bottom row only in green, so a shifted, swapped or smeared pixel shows which one it was. K is
// the black background.
constexpr uint32_t K = 0x000000;
constexpr uint32_t a = 0x110000, b = 0x220000, c = 0x330000;
constexpr uint32_t d = 0x001100, e = 0x002200, f = 0x003300;

// A device bitmap holding the given pixels (top row first).
HBITMAP BitmapOf(HDC dc, int width, const Pixels& pixels) {
    // The pixel count must be a multiple of width: 12 pixels at width 4 give 3 rows.
    const int height = static_cast<int>(pixels.size()) / width;
    std::vector<uint8_t> bits;
    for (uint32_t p : pixels) {
        // A 32-bit DIB stores blue, green, red and an unused byte, so 0x110000 becomes 00 00 11
        // 00. Four bytes a pixel also mean that rows need no padding.
        bits.push_back(p & 0xFF);
        bits.push_back((p >> 8) & 0xFF);
        bits.push_back((p >> 16) & 0xFF);
        bits.push_back(0);
    }
    // The negative height marks the rows as top-down. With a positive one the first row of the
    // list would end up at the bottom.
    BITMAPINFOHEADER h{40, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    return CreateDIBitmap(dc, &h, CBM_INIT, bits.data(), reinterpret_cast<const BITMAPINFO*>(&h),
                          DIB_RGB_COLORS);
}

using testsupport::BitmapPixelsOf;

// A memory DC with a bitmap of its own; the source picture is
//   a b c
//   d e f
struct Canvas {
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ standIn = 0;
    Canvas(HDC screen, int width, const Pixels& pixels) {
        dc = CreateCompatibleDC(screen);
        bitmap = BitmapOf(screen, width, pixels);
        // SelectObject hands back the bitmap that the new DC held, which the destructor needs.
        standIn = SelectObject(dc, bitmap);
    }
    ~Canvas() {
        // The order matters: the bitmap leaves the DC before either is deleted, so nothing is
        // deleted while it is still selected.
        SelectObject(dc, standIn);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

class GdiDrawTest : public testsupport::ShowTest {
protected:
    void SetUp() override {
        ShowTest::SetUp();
        screen = GetDC(0);
    }
    void TearDown() override {
        // The screen DC goes back before the base class tears down, the reverse of SetUp.
        ReleaseDC(0, screen);
        ShowTest::TearDown();
    }
    HDC screen = 0;
};

struct BlitCase {
    const char* name;
    int x, y, width, height, srcX, srcY;
    // An origin is subtracted from logical coordinates to give device ones: x = 1 under origin 1
    // lands in column 0. Each DC applies its own.
    POINT destOrigin;
    POINT srcOrigin;
    Pixels expected;  // the 4 x 3 destination, all black before
};

class BlitIntoBitmap : public GdiDrawTest, public ::testing::WithParamInterface<BlitCase> {};

// Both canvases are built anew for each case, so no pixels carry over. BitBlt has to return TRUE
// even where clipping leaves nothing to draw.
TEST_P(BlitIntoBitmap, LandsWhereTheOriginsSayClippedToBothBitmaps) {
    const BlitCase& t = GetParam();
    Canvas source(screen, 3, {a, b, c, d, e, f});
    Canvas dest(screen, 4, Pixels(12, K));
    SetWindowOrg(dest.dc, t.destOrigin.x, t.destOrigin.y);
    SetWindowOrg(source.dc, t.srcOrigin.x, t.srcOrigin.y);
    EXPECT_EQ(BitBlt(dest.dc, t.x, t.y, t.width, t.height, source.dc, t.srcX, t.srcY, SRCCOPY), TRUE);
    EXPECT_EQ(BitmapPixelsOf(dest.bitmap), t.expected);
}

// ScrolledPastTheLeftAndTop puts the blit at device (-1, -1), so row and column 0 of the source
// fall off and e lands in the corner. SourceBeforeItsFirstColumn reads columns -1, 0 and 1: the
// first has no pixels and leaves the destination black, and a and b follow in columns 1 and 2. In
// FarOffOrigins, 0 - INT32_MIN does not fit in 32 bits, so the result must not wrap round into
// view. EmptySize has zero width and a negative height, which draws nothing and does not mirror.
INSTANTIATE_TEST_SUITE_P(
    Gdi, BlitIntoBitmap,
    ::testing::Values(
        BlitCase{"Plain", 1, 1, 3, 2, 0, 0, {0, 0}, {0, 0},
                 {K, K, K, K,  //
                  K, a, b, c,  //
                  K, d, e, f}},
        BlitCase{"DestinationOriginMovesItBack", 1, 1, 3, 2, 0, 0, {1, 1}, {0, 0},
                 {a, b, c, K,  //
                  d, e, f, K,  //
                  K, K, K, K}},
        BlitCase{"ScrolledPastTheLeftAndTop", 0, 0, 3, 2, 0, 0, {1, 1}, {0, 0},
                 {e, f, K, K,  //
                  K, K, K, K,  //
                  K, K, K, K}},
        BlitCase{"ClippedAtTheRightAndBottom", 2, 2, 3, 2, 0, 0, {0, 0}, {0, 0},
                 {K, K, K, K,  //
                  K, K, K, K,  //
                  K, K, a, b}},
        BlitCase{"LargerThanTheSource", 0, 0, 50, 50, 1, 0, {0, 0}, {0, 0},
                 {b, c, K, K,  //
                  e, f, K, K,  //
                  K, K, K, K}},
        BlitCase{"SourceBeforeItsFirstColumn", 0, 0, 3, 2, -1, 0, {0, 0}, {0, 0},
                 {K, a, b, K,  //
                  K, d, e, K,  //
                  K, K, K, K}},
        BlitCase{"SourceOrigin", 0, 0, 3, 2, 1, 1, {0, 0}, {1, 1},
                 {a, b, c, K,  //
                  d, e, f, K,  //
                  K, K, K, K}},
        BlitCase{"FarOffOrigins", 0, 0, 3, 2, 0, 0, {INT32_MIN, INT32_MAX}, {0, 0},
                 Pixels(12, K)},
        BlitCase{"EmptySize", 0, 0, 0, -2, 0, 0, {0, 0}, {0, 0}, Pixels(12, K)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GdiDrawTest, BlitNeedsAMemoryDcSourceAndCopyOnly) {
    Canvas source(screen, 1, {a});
    Canvas dest(screen, 1, {K});
    // The screen DC is refused as a source, though it is accepted as a destination below.
    EXPECT_EQ(BitBlt(dest.dc, 0, 0, 1, 1, screen, 0, 0, SRCCOPY), FALSE);
    EXPECT_EQ(BitBlt(dest.dc, 0, 0, 1, 1, source.dc, 0, 0, 0x00EE0086), FALSE);
    EXPECT_EQ(BitBlt(screen, 0, 0, 1, 1, source.dc, 0, 0, SRCCOPY), TRUE) << "the screen draws nowhere";
    // Neither refused call may have touched the destination, so it still holds its single black
    // pixel.
    EXPECT_EQ(BitmapPixelsOf(dest.bitmap), Pixels{K});
}

// Source and destination overlap: rows 0 to 2 go to rows 1 to 3. A plain copy from the top down
// would read rows it had just written and give a, a, a, a.
TEST_F(GdiDrawTest, BitmapBlittedOntoItselfLowerDownKeepsItsRows) {
    Canvas canvas(screen, 1, {a, b, c, d});
    EXPECT_EQ(BitBlt(canvas.dc, 0, 1, 1, 3, canvas.dc, 0, 0, SRCCOPY), TRUE);
    EXPECT_EQ(BitmapPixelsOf(canvas.bitmap), (Pixels{a, a, b, c}));
}

TEST_F(GdiDrawTest, FillRectTakesLogicalCoordinatesAndTheBrushColour) {
    Canvas dest(screen, 3, Pixels(6, K));
    // Under origin (1, 0) the rectangle's corner (2, 1) becomes device (1, 1). Its far corner lies
    // outside the 3 x 2 bitmap, so only the last two pixels of the lower row turn white.
    SetWindowOrg(dest.dc, 1, 0);
    RECT r{2, 1, 10, 10};
    EXPECT_EQ(FillRect(dest.dc, &r, GetStockObject(WHITE_BRUSH)), 1);
    EXPECT_EQ(BitmapPixelsOf(dest.bitmap), (Pixels{K, K, K,  //
                                             K, 0xFFFFFF, 0xFFFFFF}));
    // A zero brush handle makes FillRect report 0.
    EXPECT_EQ(FillRect(dest.dc, &r, 0), 0);
}

// ---- Windows ----------------------------------------------------------------------

std::vector<WPARAM> paletteNotices;
// When set, the window answers a notice from elsewhere by realising this
// palette, as the viewer does; answers records what each realisation mapped.
HPALETTE answerWith = 0;
std::vector<UINT> answers;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PALETTECHANGED) {
        paletteNotices.push_back(wParam);
        // wParam names the window whose DC was realised, or is 0 for the screen. Skipping the
        // window's own notices keeps it from answering itself without end, since the realisation
        // below can send one too.
        if (answerWith && wParam != window) {
            HDC dc = GetDC(window);
            HPALETTE previous = SelectPalette(dc, answerWith, FALSE);
            answers.push_back(RealizePalette(dc));
            // The earlier palette goes back in before the DC is released, so the DC does not keep
            // answerWith selected.
            SelectPalette(dc, previous, FALSE);
            ReleaseDC(window, dc);
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// A palette of count colours from first on.
HPALETTE Palette(int count, BYTE first) {
    // LOGPALETTE already contains one entry, so this leaves room for one more than is needed.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
    auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
    log->palVersion = 0x300;
    log->palNumEntries = static_cast<WORD>(count);
    // Only the red byte varies, so first + count must not pass 256 or colours would repeat.
    // Palette(236, 0) uses reds 0 to 235 and Palette(1, 250) only red 250, so those two share no
    // colour.
    for (int i = 0; i < count; ++i)
        log->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(first + i), 1, 2, 0};
    return CreatePalette(log);
}

class GdiWindowTest : public GdiDrawTest {
protected:
    void SetUp() override {
        GdiDrawTest::SetUp();
        // These globals outlive a single test. They are reset before the window exists, because
        // its procedure writes to them.
        paletteNotices.clear();
        answers.clear();
        answerWith = 0;
        WNDCLASS wc{};
        wc.lpfnWndProc = RecordingProc;
        // The black background makes an untouched client pixel equal to K, which the tests below
        // compare with.
        wc.hbrBackground = GetStockObject(BLACK_BRUSH);
        wc.lpszClassName = "GdiTest";
        RegisterClass(&wc);
        window = CreateWindow("GdiTest", "gdi", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, 0, 0, 0, nullptr);
        ASSERT_NE(window, 0);
        ShowWindow(window, SW_SHOWNORMAL);
        // This is the client area without scroll bars, kept for comparison once a bar has
        // appeared.
        GetClientRect(window, &client);
    }
    void TearDown() override {
        DestroyWindow(window);
        GdiDrawTest::TearDown();
    }
    HWND window = 0;
    RECT client{};
};

TEST_F(GdiWindowTest, BlitUnderTheWindowOriginLandsInTheClientArea) {
    Canvas source(screen, 3, {a, b, c, d, e, f});
    HDC dc = GetDC(window);
    ASSERT_NE(dc, 0);
    // Logical (11, 5) under origin (10, 5) is client (1, 0), so the picture covers columns 1 to 3
    // and rows 0 and 1. The checks take its first and last pixels and the neighbour just outside
    // at each end.
    SetWindowOrg(dc, 10, 5);
    EXPECT_EQ(BitBlt(dc, 11, 5, 3, 2, source.dc, 0, 0, SRCCOPY), TRUE);
    ReleaseDC(window, dc);
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), K);
    EXPECT_EQ(platform::WindowPixel(window, 1, 0), a);
    EXPECT_EQ(platform::WindowPixel(window, 3, 1), f);
    EXPECT_EQ(platform::WindowPixel(window, 4, 1), K);
}

TEST_F(GdiWindowTest, BlitStopsAtTheClientAreaNotTheScrollBar) {
    SetScrollRange(window, SB_VERT, 0, 10, TRUE);
    RECT narrowed{};
    GetClientRect(window, &narrowed);
    ASSERT_LT(narrowed.right, client.right) << "the bar takes room";
    int w = 0;
    int h = 0;
    const uint32_t* before = platform::WindowPixels(window, &w, &h);
    // The pixels are copied before the blit, so later drawing cannot change what they are compared
    // with.
    Pixels barBefore(before, before + static_cast<size_t>(w) * h);

    // At 100 x 100 the source is larger than the 64 x 48 window, so only clipping can keep white
    // off the bar.
    Canvas source(screen, 100, Pixels(100 * 100, 0xFFFFFF));
    HDC dc = GetDC(window);
    EXPECT_EQ(BitBlt(dc, 0, 0, 100, 100, source.dc, 0, 0, SRCCOPY), TRUE);
    ReleaseDC(window, dc);
    const uint32_t* after = platform::WindowPixels(window, &w, &h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The right and bottom edges are exclusive. Outside the client area each pixel must be
            // what it was before the blit.
            bool inClient = x < narrowed.right && y < narrowed.bottom;
            uint32_t want = inClient ? 0xFFFFFF : barBefore[static_cast<size_t>(y) * w + x];
            ASSERT_EQ(after[static_cast<size_t>(y) * w + x], want) << x << "," << y;
        }
}

TEST_F(GdiWindowTest, PaintDcIsClippedToThePaintRectangle) {
    PAINTSTRUCT ps;
    // This empty paint uses up the pending request. Otherwise the next BeginPaint would cover more
    // than the small rectangle invalidated below.
    BeginPaint(window, &ps);  // the window's first paint request
    EndPaint(window, &ps);
    RECT part{2, 1, 4, 3};
    InvalidateRect(window, &part, FALSE);
    Canvas source(screen, 8, Pixels(8 * 8, 0xFFFFFF));
    HDC dc = BeginPaint(window, &ps);
    ASSERT_NE(dc, 0);
    EXPECT_EQ(BitBlt(dc, 0, 0, 8, 8, source.dc, 0, 0, SRCCOPY), TRUE);
    EndPaint(window, &ps);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The rectangle {2, 1, 4, 3} excludes its right and bottom edges, leaving columns 2
            // and 3 of rows 1 and 2. The loops also visit the pixels around it, which must stay
            // black.
            bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
            EXPECT_EQ(platform::WindowPixel(window, x, y), inside ? 0xFFFFFFu : K) << x << "," << y;
        }
}

TEST_F(GdiWindowTest, FillRectOnAWindowUsesItsOrigin) {
    HDC dc = GetDC(window);
    // A negative origin moves drawing right and down: logical 0 becomes 0 - (-2) = 2, so the
    // one-pixel rectangle lands at (2, 2).
    SetWindowOrg(dc, -2, -2);
    RECT r{0, 0, 1, 1};
    EXPECT_EQ(FillRect(dc, &r, GetStockObject(WHITE_BRUSH)), 1);
    ReleaseDC(window, dc);
    EXPECT_EQ(platform::WindowPixel(window, 2, 2), 0xFFFFFFu);
    EXPECT_EQ(platform::WindowPixel(window, 0, 0), K);
}

TEST_F(GdiWindowTest, RealisingANewPaletteTellsTheWindowsWhoChangedIt) {
    LOGPALETTE log{0x300, 1, {{9, 8, 7, 0}}};
    HPALETTE palette = CreatePalette(&log);
    HDC dc = GetDC(window);
    HPALETTE previous = SelectPalette(dc, palette, FALSE);
    // The first call maps one new colour and sends the notice. The second finds the colour already
    // mapped, returns 0 and must stay silent, hence the single entry expected below.
    EXPECT_EQ(RealizePalette(dc), 1u);
    EXPECT_EQ(RealizePalette(dc), 0u);
    SelectPalette(dc, previous, FALSE);
    ReleaseDC(window, dc);
    EXPECT_EQ(paletteNotices, std::vector<WPARAM>{window}) << "once, from the window";

    LOGPALETTE other{0x300, 1, {{7, 8, 9, 0}}};
    HPALETTE second = CreatePalette(&other);
    // The screen belongs to no window, so its notice carries 0. answerWith is 0 here, so the
    // window records the notice without replying.
    previous = SelectPalette(screen, second, FALSE);
    EXPECT_EQ(RealizePalette(screen), 1u);
    SelectPalette(screen, previous, FALSE);
    EXPECT_EQ(paletteNotices, (std::vector<WPARAM>{window, 0})) << "then from the screen";
    DeleteObject(palette);
    DeleteObject(second);
}

TEST_F(GdiWindowTest, AWindowAnsweringAPaletteChangeRealisesInTheBackground) {
    HPALETTE own = Palette(1, 250);
    HPALETTE big = Palette(236, 0);
    HDC dc = GetDC(window);
    HPALETTE previous = SelectPalette(dc, own, FALSE);
    // The window's colour takes an entry first, so that the screen's palette has something to push
    // out.
    EXPECT_EQ(RealizePalette(dc), 1u);
    SelectPalette(dc, previous, FALSE);

    // The screen's palette fills every free entry; the window's answer finds
    // none left and must not take them back, which would start a volley.
    answerWith = own;
    previous = SelectPalette(screen, big, FALSE);
    // The notice is sent from within this call, so the window has already answered by the time it
    // returns.
    EXPECT_EQ(RealizePalette(screen), 236u);
    SelectPalette(screen, previous, FALSE);
    // One answer that mapped nothing: the window replied once, and its reply set off no further
    // round.
    EXPECT_EQ(answers, std::vector<UINT>{0});

    // Once active again (realised on its own), the window's palette does.
    previous = SelectPalette(dc, own, FALSE);
    // Outside a notice the palette counts as foreground again and takes an entry from the full
    // system palette, so its colour is mapped anew. answerWith is still set, but this notice names
    // the window itself and is not answered.
    EXPECT_EQ(RealizePalette(dc), 1u);
    SelectPalette(dc, previous, FALSE);
    ReleaseDC(window, dc);
    DeleteObject(own);
    DeleteObject(big);
}

TEST_F(GdiWindowTest, NoDcForAWindowThatIsGone) {
    HDC dc = GetDC(window);
    // The DC is still held when its window goes. Drawing through it must then fail, yet it can
    // still be released and has to be.
    DestroyWindow(window);
    EXPECT_EQ(GetDC(window), 0);
    Canvas source(screen, 1, {a});
    EXPECT_EQ(BitBlt(dc, 0, 0, 1, 1, source.dc, 0, 0, SRCCOPY), FALSE);
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    // Cleared so that TearDown does not pass on the handle of a window already destroyed.
    window = 0;
}

}  // namespace
