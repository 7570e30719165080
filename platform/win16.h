// SPDX-License-Identifier: MIT
// Our own layer of the 16-bit window-system calls the viewer is written
// against: KERNEL (memory, files), USER (windows, messages, timers, scroll
// bars) and GDI (palettes, bitmaps, device contexts). Names follow the
// system's own; the working inside is ours.
//
// Handles are small integers, never pointers. Integer widths follow the
// 16-bit system where callers depend on them (WPARAM, UINT); coordinates are
// plain int.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Basic types -----------------------------------------------------------

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint16_t;
using WPARAM = uint16_t;
using LPARAM = int32_t;
using LRESULT = int32_t;
using ATOM = uint16_t;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;

using HANDLE = uint16_t;
using HGLOBAL = HANDLE;
using HLOCAL = HANDLE;
using HWND = HANDLE;
using HINSTANCE = HANDLE;
using HDC = HANDLE;
using HGDIOBJ = HANDLE;
using HPALETTE = HANDLE;
using HBITMAP = HANDLE;
using HBRUSH = HANDLE;
using HCURSOR = HANDLE;
using HICON = HANDLE;
using HMENU = HANDLE;
using HFILE = int;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

inline WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
inline LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16));
}

struct POINT {
    int x;
    int y;
};

struct RECT {
    int left;
    int top;
    int right;
    int bottom;
};

// ---- KERNEL: memory --------------------------------------------------------

constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;
constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
// Grows or shrinks the block; returns the same handle, or 0 (the old block
// stays valid and unchanged). With GMEM_ZEROINIT the grown part is zero.
HGLOBAL GlobalReAlloc(HGLOBAL block, DWORD bytes, UINT flags);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);  // non-zero while still locked
HGLOBAL GlobalFree(HGLOBAL block);  // 0 on success, the handle on failure
DWORD GlobalSize(HGLOBAL block);

HLOCAL LocalAlloc(UINT flags, UINT bytes);
void* LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
HLOCAL LocalFree(HLOCAL block);

LPSTR AnsiUpper(LPSTR s);  // in place; returns s

// ---- KERNEL: files ---------------------------------------------------------

constexpr HFILE HFILE_ERROR = -1;
constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_EXIST = 0x4000;

struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    BYTE reserved[4];
    char szPathName[128];  // the resolved name, cut to fit
};

// OpenFile's nErrCode when it fails.
constexpr WORD ERROR_FILE_NOT_FOUND = 2;  // no such name
constexpr WORD ERROR_ACCESS_DENIED = 5;   // the name is a folder, FIFO, device or socket, not a file
constexpr WORD ERROR_READ_FAULT = 30;     // a file, but it cannot be opened for reading

// Names are matched without regard to case (an exact match first) and take
// '\' and '/' alike as separators. OF_EXIST returns a positive value when the
// file exists and leaves nothing open.
HFILE OpenFile(LPCSTR name, OFSTRUCT* of, UINT style);
UINT _lread(HFILE file, void* buffer, UINT count);  // bytes read, or (UINT)HFILE_ERROR
LONG _llseek(HFILE file, LONG offset, int origin);  // new position, or HFILE_ERROR
HFILE _lclose(HFILE file);                            // 0, or HFILE_ERROR

// ---- USER: windows and messages --------------------------------------------

using WNDPROCPTR = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);

struct WNDCLASS {
    UINT style;
    WNDPROCPTR lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[16];
};

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
// A window without frame or title: one that holds this style covers the
// whole screen (see SetWindowLong).
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr int CW_USEDEFAULT = static_cast<int>(0x8000);
constexpr int GWL_STYLE = -16;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_RESTORE = 9;

constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr int SB_LINEUP = 0;
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;

constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
// Posted to every window once the screen, or the frame the window manager
// draws, has changed the room a window has.
constexpr UINT WM_DISPLAYCHANGE = 0x007E;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_USER = 0x0400;

constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MAXIMIZED = 2;

constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;

// Virtual keys.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_ADD = 0x6B;       // the keypad's +
constexpr WPARAM VK_SUBTRACT = 0x6D;  // the keypad's -
constexpr WPARAM VK_F1 = 0x70;
constexpr WPARAM VK_F11 = 0x7A;
constexpr WPARAM VK_OEM_PLUS = 0xBB;   // the main keyboard's + (and = beside it)
constexpr WPARAM VK_OEM_MINUS = 0xBD;  // the main keyboard's -

// Stock cursors: only the arrow exists.
inline const LPCSTR IDC_ARROW = reinterpret_cast<LPCSTR>(32512);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);

ATOM RegisterClass(const WNDCLASS* wc);
// WM_CREATE runs before it returns; 0 when the class is unknown, the
// creation was refused (WM_CREATE returned -1) or no display can be opened.
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
BOOL ShowWindow(HWND window, int cmdShow);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last);
BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);

// The interval is 32-bit: a timer may run for an hour and more.
UINT SetTimer(HWND window, UINT id, DWORD elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT id);
DWORD GetTickCount();

void GetClientRect(HWND window, RECT* rect);
void GetWindowRect(HWND window, RECT* rect);
LONG GetWindowLong(HWND window, int index);
// GWL_STYLE only; returns the previous style. Taking WS_POPUP on makes the
// window full screen: no frame, at (0, 0), the whole screen's size, held
// there while it keeps the style (SetWindowPos moves and sizes it no
// more). Giving it up brings back the place and size it had before. Either
// change sends WM_SIZE.
LONG SetWindowLong(HWND window, int index, LONG value);
void SetWindowText(HWND window, LPCSTR text);
int GetWindowText(HWND window, LPSTR buffer, int size);
BOOL IsZoomed(HWND window);
// The host's window manager draws frame and title, so the rectangle is
// unchanged: the window's own area is the client area plus its scroll bars.
void AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
// Never makes a window larger than the screen.
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
int GetSystemMetrics(int index);

void InvalidateRect(HWND window, const RECT* rect, BOOL erase);
void ValidateRect(HWND window, const RECT* rect);
HDC BeginPaint(HWND window, PAINTSTRUCT* ps);
void EndPaint(HWND window, const PAINTSTRUCT* ps);
HDC GetDC(HWND window);  // window 0: the screen
int ReleaseDC(HWND window, HDC dc);
void ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip);

// A range of 0 to 0 hides the bar; anything larger shows it. Showing or
// hiding a bar changes the client area and sends WM_SIZE before returning.
void SetScrollRange(HWND window, int bar, int minPos, int maxPos, BOOL redraw);
void GetScrollRange(HWND window, int bar, int* minPos, int* maxPos);
int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);  // the old position
int GetScrollPos(HWND window, int bar);

// ---- GDI -------------------------------------------------------------------

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;  // 16 or 32 bits, three colour masks
constexpr DWORD CBM_INIT = 0x04;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// StretchBlt's ways of making one pixel of many (or many of one).
constexpr int BLACKONWHITE = 1;  // the default; like COLORONCOLOR here
constexpr int WHITEONBLACK = 2;  // like COLORONCOLOR here
constexpr int COLORONCOLOR = 3;  // the source pixel under the centre of each
constexpr int HALFTONE = 4;      // the mean of the source pixels each covers

// IntersectClipRect's results.
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;

constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int DEFAULT_PALETTE = 15;

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct BITMAPCOREHEADER {
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};
#pragma pack(pop)

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(BITMAPCOREHEADER) == 12);
// The biSize (bcSize) of each header, which tells them apart: every packed
// DIB of the program has the first, an OS/2 file may hold the second.
constexpr DWORD INFO_HEADER_SIZE = sizeof(BITMAPINFOHEADER);
constexpr DWORD CORE_HEADER_SIZE = sizeof(BITMAPCOREHEADER);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(RGBTRIPLE) == 3);

// Widths are 32-bit here: a picture may be wider than 32767 pixels.
struct BITMAP {
    int bmType;
    int bmWidth;
    int bmHeight;
    int bmWidthBytes;
    BYTE bmPlanes;
    BYTE bmBitsPixel;
    void* bmBits;
};

HPALETTE CreatePalette(const LOGPALETTE* logPalette);
HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
UINT RealizePalette(HDC dc);  // entries newly mapped into the system palette
int UpdateColors(HDC dc);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int GetObject(HGDIOBJ object, int size, void* out);

// Makes a 32-bit device bitmap from a DIB of 1, 4, 8, 16, 24 or 32 bits,
// BI_RGB, 16 or 32 bits BI_BITFIELDS (the masks behind the 40-byte header in
// info), or RLE8/RLE4 data. Reads never leave the memory block that holds the
// bits.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY,
            DWORD rop);
// A black device bitmap of width x height (both at least 1), or 0.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
int SetStretchBltMode(HDC dc, int mode);  // the previous mode, 0 for a bad one
// Copies the source rectangle (which must lie inside the source DC's bitmap)
// onto the destination rectangle, scaled; the destination is clipped as for
// BitBlt, while each pixel keeps the value the whole mapping gives it, so a
// scale drawn in clipped parts is the same as one drawn at once. HALFTONE:
// each destination pixel is the rounded mean of the source pixels whose
// centres lie in it (a centre on the line between two goes to the upper or
// left one); where it covers no centre (enlarging), the pixel under its own
// centre. Widths and heights must be positive.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                int srcHeight, DWORD rop);
// Narrows the DC's clip to the rectangle (logical coordinates) for every
// drawing call from now on.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
DWORD SetWindowOrg(HDC dc, int x, int y);  // the previous origin, x low, y high
int SetBkMode(HDC dc, int mode);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
