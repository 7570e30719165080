// Placeholder USER layer so that everything links while the real one is
// written. Each function does nothing and reports failure.
#include "platform/internal.h"

namespace platform {
// No window, queue, timer or clock exists behind these calls: input is dropped, creation gives 0
// and queries give fixed values. Calls that return void but fill a caller's variables still write
// zeros, so the caller never reads uninitialised values from them.
void UseDisplay(DisplayKind) {}
DisplayKind CurrentDisplay() { return DisplayKind::Headless; }
void SetHeadlessScreenSize(int, int) {}
const uint32_t* WindowPixels(HWND, int*, int*) { return nullptr; }
uint32_t WindowPixel(HWND, int, int) { return 0; }
void UseManualClock(bool) {}
void AdvanceClock(DWORD) {}
// The hook is not kept, so it is never called, not even by GetMessage.
void SetIdleHook(IdleHook) {}
void InputMouseButton(HWND, MouseButton, bool, int, int) {}
void InputMouseMove(HWND, int, int) {}
void InputKey(HWND, WPARAM, bool) {}
void InputClose(HWND) {}
void InputMaximize(HWND, bool) {}
void InputResize(HWND, int, int) {}
void InputActivate(HWND, bool) {}
void ResetUser() {}
namespace detail {
bool GetWindowSurface(HWND, WindowSurface*) { return false; }
void SurfaceChanged(HWND) {}
void BroadcastPaletteChanged(HWND) {}
HBRUSH ClassBackground(HWND) { return 0; }
}  // namespace detail
}  // namespace platform

// The one handle here that is not 0, so a caller testing for a missing cursor carries on to
// RegisterClass.
HCURSOR LoadCursor(HINSTANCE, LPCSTR) { return 1; }
ATOM RegisterClass(const WNDCLASS*) { return 0; }
HWND CreateWindow(LPCSTR, LPCSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID) { return 0; }
BOOL ShowWindow(HWND, int) { return FALSE; }
BOOL DestroyWindow(HWND) { return FALSE; }
BOOL IsWindow(HWND) { return FALSE; }
LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
// FALSE is also what WM_QUIT gives, so a standard message loop ends at once without dispatching
// anything. The MSG stays unwritten.
BOOL GetMessage(MSG*, HWND, UINT, UINT) { return FALSE; }
BOOL PeekMessage(MSG*, HWND, UINT, UINT, UINT) { return FALSE; }
BOOL PostMessage(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
LRESULT SendMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
void PostQuitMessage(int) {}
BOOL TranslateMessage(const MSG*) { return FALSE; }
LRESULT DispatchMessage(const MSG*) { return 0; }
UINT SetTimer(HWND, UINT, UINT, TIMERPROC) { return 0; }
BOOL KillTimer(HWND, UINT) { return FALSE; }
// Time stands still at 0: a loop that waits for a tick difference to grow would not end.
DWORD GetTickCount() { return 0; }
// With no return value to signal failure, an empty rectangle is the answer, giving width and
// height 0.
void GetClientRect(HWND, RECT* r) { *r = RECT{0, 0, 0, 0}; }
void GetWindowRect(HWND, RECT* r) { *r = RECT{0, 0, 0, 0}; }
LONG GetWindowLong(HWND, int) { return 0; }
void SetWindowText(HWND, LPCSTR) {}
// The terminator is written only when the buffer has room for it; with n of 0, b is not touched
// and may be null.
int GetWindowText(HWND, LPSTR b, int n) { if (n > 0) b[0] = 0; return 0; }
BOOL IsZoomed(HWND) { return FALSE; }
void AdjustWindowRect(RECT*, DWORD, BOOL) {}
BOOL SetWindowPos(HWND, HWND, int, int, int, int, UINT) { return FALSE; }
int GetSystemMetrics(int) { return 0; }
void InvalidateRect(HWND, const RECT*, BOOL) {}
void ValidateRect(HWND, const RECT*) {}
BOOL GetUpdateRect(HWND, RECT*, BOOL) { return FALSE; }
void UpdateWindow(HWND) {}
HDC BeginPaint(HWND, PAINTSTRUCT*) { return 0; }
void EndPaint(HWND, const PAINTSTRUCT*) {}
void ScrollWindow(HWND, int, int, const RECT*, const RECT*) {}
void SetScrollRange(HWND, int, int, int, BOOL) {}
// Both pointers are written unconditionally, so neither may be null; the range 0 to 0 leaves
// nothing to scroll.
void GetScrollRange(HWND, int, int* a, int* b) { *a = 0; *b = 0; }
int SetScrollPos(HWND, int, int, BOOL) { return 0; }
int GetScrollPos(HWND, int) { return 0; }
