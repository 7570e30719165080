// SPDX-License-Identifier: MIT
// Linked only with SDL2's static library. That library reaches its sound,
// Wayland and KMS/DRM back-ends through their own shared libraries (ALSA,
// PulseAudio, libwayland, libdecor, xkbcommon, libdrm, libgbm: some thirty
// with what they load in turn), which the dynamic linker would map and
// relocate at every start for a viewer that plays no sound and draws on
// X11. Defining the back-ends' entries here, as drivers that are never
// available, keeps SDL's own objects for them, and with them those
// libraries, out of the program. SDL then goes on to the next driver, as it
// does for any driver it cannot open.
//
// SDL's start-up also loads libdbus, and with it seven more libraries, to
// look for a session bus; the viewer asks nothing of one (the display keeps
// SDL from looking for an input method and lets the screen saver be), so the
// functions that would use it are defined here as finding no bus.
//
// The entries have the layout of SDL 2's driver tables (a name, a
// description, an entry point, for sound a flag); the build links and runs
// a small program that walks those tables and starts the left-out drivers,
// and uses SDL's shared library when that fails.
#include <SDL.h>

#if !SDL_VERSION_ATLEAST(2, 0, 14) || SDL_VERSION_ATLEAST(3, 0, 0)
#error "the driver tables below have SDL 2.0.14 to 2.x's layout"
#endif

namespace {

struct VideoDriverEntry {
    const char* name;
    const char* description;
    void* (*create)();
};

struct AudioDriverEntry {
    const char* name;
    const char* description;
    SDL_bool (*init)(void* implementation);
    SDL_bool demandOnly;
};

void* NoVideoDevice() { return nullptr; }
SDL_bool NoAudioDevice(void*) { return SDL_FALSE; }

constexpr const char* LEFT_OUT = "not in this program";

}  // namespace

extern "C" {
extern const VideoDriverEntry Wayland_bootstrap;
extern const VideoDriverEntry KMSDRM_bootstrap;
extern const AudioDriverEntry ALSA_bootstrap;
extern const AudioDriverEntry PULSEAUDIO_bootstrap;

const VideoDriverEntry Wayland_bootstrap{"wayland", LEFT_OUT, NoVideoDevice};
const VideoDriverEntry KMSDRM_bootstrap{"KMSDRM", LEFT_OUT, NoVideoDevice};
const AudioDriverEntry ALSA_bootstrap{"alsa", LEFT_OUT, NoAudioDevice, SDL_TRUE};
const AudioDriverEntry PULSEAUDIO_bootstrap{"pulseaudio", LEFT_OUT, NoAudioDevice, SDL_TRUE};

void SDL_DBus_Init() {}
void SDL_DBus_Quit() {}
void* SDL_DBus_GetContext() { return nullptr; }
SDL_bool SDL_DBus_CallMethod(const char*, const char*, const char*, const char*, ...) { return SDL_FALSE; }
SDL_bool SDL_DBus_CallMethodOnConnection(void*, const char*, const char*, const char*, const char*, ...) {
    return SDL_FALSE;
}
SDL_bool SDL_DBus_CallVoidMethod(const char*, const char*, const char*, const char*, ...) { return SDL_FALSE; }
SDL_bool SDL_DBus_CallVoidMethodOnConnection(void*, const char*, const char*, const char*, const char*, ...) {
    return SDL_FALSE;
}
SDL_bool SDL_DBus_QueryProperty(const char*, const char*, const char*, const char*, int, void*) { return SDL_FALSE; }
SDL_bool SDL_DBus_QueryPropertyOnConnection(void*, const char*, const char*, const char*, const char*, int, void*) {
    return SDL_FALSE;
}
SDL_bool SDL_DBus_ScreensaverInhibit(SDL_bool) { return SDL_FALSE; }
void SDL_DBus_ScreensaverTickle() {}
}
