// SPDX-License-Identifier: MIT
// What the SDL2 display asks of X11 itself, kept apart because the X11
// headers' names (Window, Display, None …) clash with the layer's.
#pragma once

#include <SDL.h>

#include "platform/win16.h"

namespace platform::display::x11 {

// A host window's X side; empty when the window is not an X11 one.
struct XHost {
    void* display = nullptr;
    unsigned long window = 0;
};

// Installs the error handlers once: errors about our windows once
// destroyed (any window this process's connection made, and those attached)
// are ignored, a lost connection ends the process with status 0.
// Called before SDL starts its video, because SDL puts back at its quit
// the handler it found, and closing its connections there reads the
// errors still pending.
void InstallErrorHandlers();
// Finds the window's X side, installs the error handlers (above) and asks
// the window manager for its frame. False when the window is not an X11
// one. *noWindowManager tells that nobody draws a frame.
bool Attach(SDL_Window* window, XHost* host, bool* noWindowManager);
// The frame the window manager says it draws (left, top, right, bottom);
// false while it has not said.
bool ReadFrame(const XHost& host, RECT* frame);

// Maps the window and waits up to waitMs for the server to tell it is mapped
// (that news is left in the queue, where SDL's show call finds it at once),
// or that the window is gone: SDL's own wait for a window destroyed before
// it was mapped would never end. NotYet after waitMs, the window still there
// (a window manager slow to map it).
enum class Mapping { Mapped, Gone, NotYet };
Mapping MapAndWait(const XHost& host, int waitMs);

// SDL_GetWindowSurface with the server held: SDL makes a new surface from
// what the server says of the window and does not look at the answer, so
// of a window another client destroys meanwhile it would read garbage.
// Held, no other client's request runs until the surface is made. Null and
// *gone set when the window is not there any more.
SDL_Surface* SurfaceWhileHeld(SDL_Window* window, const XHost& host, bool* gone);

// Maps the window and raises it, without waiting for the window manager.
void Map(const XHost& host);

enum class Happened { Nothing, Destroyed, FrameChanged };
Happened Classify(const SDL_SysWMmsg* message, const XHost& host);

}  // namespace platform::display::x11
