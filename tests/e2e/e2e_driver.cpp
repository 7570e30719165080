// SPDX-License-Identifier: MIT
// Runs the real viewer on the SDL2 display in Xvfb servers of its own, with
// pictures it writes itself, and checks from outside what a user would see.
// Without a window manager: the window's title and size, the picture's
// pixels on the screen, full screen and back, a left double click stepping to the next picture and
// Escape ending the program with exit status 0; a folder's pictures of each
// format in natural name order, each in a window of its size, stepped
// through with Space. Under openbox: a picture
// larger than the screen has its window, frame and both bars on the screen,
// End and Page Down bring its last column and row into view, the wheel and a
// held scroll arrow scroll it, the keys beside Escape and the mouse step and end the
// show, keys and the wheel on a picture that fits leave the show running,
// a left click pauses it with the title saying so and another resumes it,
// the fitted view and full screen (Z and F) show the picture whole, on the
// whole screen and centred, and scroll it full size there, and a window
// destroyed from outside ends it with status 0. Without any
// display the viewer says so and ends at once; the command line's answers
// are checked without a display. Every outside command runs under
// `timeout`, and every wait is for a condition, with a deadline that only
// a real fault reaches, so that a loaded machine only makes the run slower.
//
// Exit status: 0 passed, 1 failed, 77 skipped (a tool is missing).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_server.h"

namespace fs = std::filesystem;

namespace {

constexpr int SKIP = 77;
constexpr auto PATIENCE = std::chrono::seconds(20);  // for anything the viewer must do

int failures = 0;

// The process groups started and not yet reaped, ended on every way out.
constexpr int MAX_CHILDREN = 16;
volatile sig_atomic_t children[MAX_CHILDREN];

void Check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

bool OnPath(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// ---- Pictures ----------------------------------------------------------------

void Put(std::string& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 24-bit BMP whose pixel (x, y), y from the top, has colour(x, y) = 0xRRGGBB.
void WriteBmp(const fs::path& path, int w, int h, const std::function<uint32_t(int, int)>& colour) {
    int row = (w * 3 + 3) / 4 * 4;
    std::string bits;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) Put(bits, colour(x, y), 3);  // blue, green, red
        bits.append(static_cast<size_t>(row - w * 3), '\0');
    }
    std::string file = "BM";
    Put(file, static_cast<uint32_t>(54 + bits.size()), 4);
    Put(file, 0, 4);
    Put(file, 54, 4);
    for (uint32_t v : {40u, static_cast<uint32_t>(w), static_cast<uint32_t>(h)}) Put(file, v, 4);
    Put(file, 1, 2);
    Put(file, 24, 2);
    for (int i = 0; i < 6; ++i) Put(file, 0, 4);
    std::ofstream(path, std::ios::binary) << file << bits;
}

// The other formats, in one colour 0xRRGGBB each.

// A GIF of two colours, all its pixels the first. A clear code before each
// pixel keeps the codes 3 bits wide, with no string table to build.
void WriteGif(const fs::path& path, int w, int h, uint32_t colour) {
    std::string file = "GIF89a";
    Put(file, static_cast<uint32_t>(w), 2);
    Put(file, static_cast<uint32_t>(h), 2);
    Put(file, 0x80, 1);  // a global table of 2 entries
    Put(file, 0, 2);
    for (uint32_t c : {colour, 0u}) {
        for (int shift : {16, 8, 0}) Put(file, (c >> shift) & 0xFF, 1);
    }
    file.push_back(',');
    Put(file, 0, 4);
    Put(file, static_cast<uint32_t>(w), 2);
    Put(file, static_cast<uint32_t>(h), 2);
    Put(file, 0, 1);
    constexpr uint32_t CLEAR = 4, END = 5;
    std::string codes;
    uint32_t bits = 0;
    int held = 0;
    auto code = [&](uint32_t c) {
        bits |= c << held;
        for (held += 3; held >= 8; held -= 8, bits >>= 8) codes.push_back(static_cast<char>(bits & 0xFF));
    };
    for (int i = 0; i < w * h; ++i) {
        code(CLEAR);
        code(0);
    }
    code(END);
    if (held > 0) codes.push_back(static_cast<char>(bits & 0xFF));
    Put(file, 2, 1);  // the minimum code size
    for (size_t at = 0; at < codes.size(); at += 255) {
        std::string block = codes.substr(at, 255);
        Put(file, static_cast<uint32_t>(block.size()), 1);
        file += block;
    }
    file += std::string(1, '\0') + ";";
    std::ofstream(path, std::ios::binary) << file;
}

// An 8-bit run-length PCX whose pixels are all colour 1 of its trailer.
void WritePcx(const fs::path& path, int w, int h, uint32_t colour) {
    std::string file;
    for (uint32_t v : {10u, 5u, 1u, 8u}) Put(file, v, 1);
    for (int v : {0, 0, w - 1, h - 1}) Put(file, static_cast<uint32_t>(v), 2);
    file.resize(65, '\0');
    Put(file, 1, 1);                         // one plane
    Put(file, static_cast<uint32_t>(w), 2);  // its bytes a line (w is even)
    file.resize(128, '\0');
    for (int y = 0; y < h; ++y)
        for (int left = w; left > 0; left -= 63) {
            Put(file, 0xC0 | static_cast<uint32_t>(std::min(left, 63)), 1);
            Put(file, 1, 1);
        }
    Put(file, 12, 1);
    std::string table(768, '\0');
    for (int i = 0; i < 3; ++i) table[3 + i] = static_cast<char>((colour >> (16 - 8 * i)) & 0xFF);
    std::ofstream(path, std::ios::binary) << file << table;
}

// An uncompressed 24-bit TGA.
void WriteTga(const fs::path& path, int w, int h, uint32_t colour) {
    std::string file(12, '\0');
    file[2] = 2;  // true colour, not run-length coded
    Put(file, static_cast<uint32_t>(w), 2);
    Put(file, static_cast<uint32_t>(h), 2);
    Put(file, 24, 1);
    Put(file, 0, 1);
    for (int i = 0; i < w * h; ++i) Put(file, colour, 3);
    std::ofstream(path, std::ios::binary) << file;
}

uint32_t Quadrants(int x, int y) {
    // Top left red, top right green, bottom left blue, bottom right white.
    if (y < 60) return x < 100 ? 0xFF0000 : 0x00FF00;
    return x < 100 ? 0x0000FF : 0xFFFFFF;
}

// ---- Processes -----------------------------------------------------------------

std::string displayName;

// Runs a command line through the shell with the test's display, under
// timeout; its standard output, and its exit status in *status.
std::string Run(const std::string& command, int* status = nullptr, int seconds = 30) {
    std::string line = "DISPLAY=" + displayName + " timeout " + std::to_string(seconds) + " " + command;
    FILE* pipe = popen(line.c_str(), "r");
    std::string out;
    if (!pipe) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    int rc = pclose(pipe);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

void Remember(pid_t pid) {
    for (auto& c : children)
        if (c == 0) {
            c = pid;
            return;
        }
}

void Forget(pid_t pid) {
    for (auto& c : children)
        if (c == pid) c = 0;
}

// The driver itself stopped (by CTest's timeout, say): its children go too.
void EndChildren(int stop) {
    for (auto& c : children)
        if (c > 0) kill(-c, SIGKILL);
    _exit(128 + stop);
}

// Starts a program in dir, in a process group of its own (timeout's child
// goes with it when the group is ended), its error output going to
// errorFile.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& dir, const std::string& errorFile) {
    pid_t pid = fork();
    if (pid != 0) {
        if (pid > 0) {
            setpgid(pid, pid);
            Remember(pid);
        }
        return pid;
    }
    setpgid(0, 0);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors >= 0) dup2(errors, STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Waits for the process to end; its exit status, or nothing after the time.
std::optional<int> WaitFor(pid_t pid, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int rc = 0;
        if (waitpid(pid, &rc, WNOHANG) == pid) {
            Forget(pid);
            return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

// Ends the process and its group if it is still there: asked first, then
// made to. Killing `timeout` alone would leave its child running.
void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    if (WaitFor(pid, std::chrono::seconds(5))) return;
    kill(-pid, SIGKILL);
    WaitFor(pid, std::chrono::seconds(10));
}

// Waits for the viewer to end by itself; its status, or nothing, and then it
// has been stopped.
std::optional<int> Ended(pid_t pid, std::chrono::seconds limit) {
    std::optional<int> status = WaitFor(pid, limit);
    if (!status) Stop(pid);
    return status;
}

// Asks again until the answer is good or the patience runs out: soon at
// first, then less and less often, so that on a loaded machine the asking
// (each time an outside command) leaves the viewer the time it needs.
template <typename F>
bool Eventually(F good, std::chrono::steady_clock::duration patience = PATIENCE) {
    auto end = std::chrono::steady_clock::now() + patience;
    auto pause = std::chrono::milliseconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (good()) return true;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(250));
    }
    return good();
}

// ---- The screen ----------------------------------------------------------------

// A root-window dump of xwd, ZPixmap format, read as 0xRRGGBB pixels.
struct Screen {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height ? pixels[static_cast<size_t>(y) * width + x] : 0xDEAD;
    }
};

uint32_t Be32(const std::string& b, size_t at) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8) | static_cast<uint8_t>(b[at + 3]);
}

// One colour channel of a pixel value, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (!mask) return;
        while (!((mask >> shift) & 1)) ++shift;
        max = mask >> shift;
    }
    uint32_t Of(uint32_t value) const {
        if (!mask) return 0;
        uint32_t v = (value & mask) >> shift;
        return max == 255 ? v : v * 255 / max;
    }
};

std::optional<Screen> Grab() {
    std::string d = Run("xwd -root -silent");
    if (d.size() < 100) return std::nullopt;
    uint32_t headerSize = Be32(d, 0);
    uint32_t format = Be32(d, 8);
    Screen s;
    s.width = static_cast<int>(Be32(d, 16));
    s.height = static_cast<int>(Be32(d, 20));
    uint32_t byteOrder = Be32(d, 28);
    uint32_t bitsPerPixel = Be32(d, 44);
    uint32_t bytesPerLine = Be32(d, 48);
    const Channel red(Be32(d, 56)), green(Be32(d, 60)), blue(Be32(d, 64));
    uint32_t colours = Be32(d, 76);
    size_t start = headerSize + static_cast<size_t>(colours) * 12;
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)) return std::nullopt;
    if (start + static_cast<size_t>(bytesPerLine) * s.height > d.size()) return std::nullopt;
    int bytes = static_cast<int>(bitsPerPixel / 8);
    s.pixels.resize(static_cast<size_t>(s.width) * s.height);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const char* p = &d[start + static_cast<size_t>(y) * bytesPerLine + static_cast<size_t>(x) * bytes];
            uint32_t v = 0;
            for (int i = 0; i < bytes; ++i) {
                uint32_t byte = static_cast<uint8_t>(p[i]);
                v |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
            }
            s.pixels[static_cast<size_t>(y) * s.width + x] = (red.Of(v) << 16) | (green.Of(v) << 8) | blue.Of(v);
        }
    return s;
}

struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
};

Geometry GeometryOf(const std::string& id) {
    Geometry g;
    std::string out = Run("xdotool getwindowgeometry " + id);
    const char* pos = std::strstr(out.c_str(), "Position: ");
    const char* size = std::strstr(out.c_str(), "Geometry: ");
    if (pos) std::sscanf(pos, "Position: %d,%d", &g.x, &g.y);
    if (size) std::sscanf(size, "Geometry: %dx%d", &g.width, &g.height);
    return g;
}

// The window with this title once it is mapped: one still hidden may take
// no clicks yet, and one destroyed before SDL has shown it leaves SDL
// waiting for ever to see it mapped.
std::string FindWindowTitled(const std::string& title) {
    std::string id;
    Eventually([&] {
        id = Trim(Run("xdotool search --onlyvisible --name '^" + title + "$'"));
        if (id.find('\n') != std::string::npos) id = id.substr(0, id.find('\n'));
        return !id.empty();
    });
    return id;
}

std::string TitleOf(const std::string& id) { return Trim(Run("xdotool getwindowname " + id)); }

// ---- The show ------------------------------------------------------------------

const char* const VIEWER_ERRORS = "viewer-errors.txt";

void ShowViewerErrors(const fs::path& dir) {
    std::ifstream in(dir / VIEWER_ERRORS);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!text.empty()) std::printf("the viewer said:\n%s\n", text.c_str());
}

void Show(const std::string& viewer, const fs::path& dir) {
    WriteBmp(dir / "a.bmp", 200, 120, Quadrants);
    WriteBmp(dir / "b.bmp", 100, 80, [](int, int) { return 0xFFFF00u; });

    setenv("DISPLAY", displayName.c_str(), 1);
    pid_t viewerPid = Spawn({"timeout", "240", viewer, "a.bmp", "b.bmp"}, dir, (dir / VIEWER_ERRORS).string());

    std::string id = FindWindowTitled("A\\.BMP");
    Check(!id.empty(), "a window titled A.BMP appears");
    if (id.empty()) {
        Stop(viewerPid);
        ShowViewerErrors(dir);
        return;
    }
    // A single click pauses the show, so that the slide timer cannot step on
    // while the checks run.
    Run("xdotool mousemove --window " + id + " 150 100 click 1");
    bool paused = Eventually([&] { return TitleOf(id) == "A.BMP - paused"; });
    Check(paused, "the title is the upper-case file name, and says the show is paused: " + TitleOf(id));
    Check(Eventually([&] {
              Geometry g = GeometryOf(id);
              return g.width == 200 && g.height == 120;
          }),
          "the client area takes the picture's size, 200 x 120");

    Geometry g = GeometryOf(id);
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {{10, 10, 0xFF0000}, {190, 10, 0x00FF00}, {10, 110, 0x0000FF}, {190, 110, 0xFFFFFF},
                            {99, 59, 0xFF0000}, {100, 60, 0xFFFFFF}};
    std::string seen;
    bool pixels = Eventually([&] {
        std::optional<Screen> s = Grab();
        if (!s) return false;
        seen.clear();
        bool all = true;
        for (const Probe& p : probes) {
            uint32_t got = s->At(g.x + p.x, g.y + p.y);
            char text[64];
            std::snprintf(text, sizeof text, " (%d,%d)=%06X", p.x, p.y, got);
            seen += text;
            all = all && got == p.colour;
        }
        return all;
    });
    Check(pixels, "the picture's pixels are on the screen:" + seen);

    // Full screen with nobody to carry it out: the window goes to the whole
    // screen itself, the picture in its middle on black, and comes back.
    Run("xdotool windowfocus --sync " + id + " key f");
    bool whole = Eventually([&] {
        Geometry f = GeometryOf(id);
        return f.x == 0 && f.y == 0 && f.width == 1024 && f.height == 768;
    });
    Check(whole, "F without a window manager: the window covers the screen");
    Check(Eventually([&] {
              std::optional<Screen> s = Grab();
              const int left = (1024 - 200) / 2, top = (768 - 120) / 2;
              return s && s->At(left + 10, top + 10) == 0xFF0000 && s->At(left + 190, top + 110) == 0xFFFFFF &&
                     s->At(left - 1, top) == 0 && s->At(10, 10) == 0;
          }),
          "the picture in its middle on black");
    Run("xdotool key f");
    Check(Eventually([&] {
              Geometry back = GeometryOf(id);
              return back.x == g.x && back.y == g.y && back.width == 200 && back.height == 120;
          }),
          "F again: the window is the picture's size where it was");

    // Far from the pausing click, so that it cannot pair with it however
    // late the viewer reads either. The two presses are timed by when the
    // viewer reads them: a driver held up between them makes two single
    // clicks, which only pause, so the pair is given again while the title
    // stays; a step shows in the title at once, and a second pair after a
    // step would end the show. Two single clicks resume and pause again.
    bool stepped = false;
    for (int attempt = 0; attempt < 3 && !stepped; ++attempt) {
        Run("xdotool mousemove --window " + id + " 50 50 click --repeat 2 --delay 80 1");
        stepped = Eventually([&] { return TitleOf(id) == "B.BMP"; }, std::chrono::seconds(10));
        if (!stepped && TitleOf(id).rfind("A.BMP", 0) != 0) break;
    }
    Check(stepped, "a left double click steps to B.BMP");
    // Paused again, so that the slide timer cannot end the show under the
    // checks; a press after a pair starts a new one.
    Run("xdotool mousemove --window " + id + " 20 20 click 1");
    Check(Eventually([&] {
              Geometry b = GeometryOf(id);
              return b.width == 100 && b.height == 80;
          }),
          "the window takes the second picture's size, 100 x 80");

    Run("xdotool windowfocus --sync " + id);
    Run("xdotool key Escape");
    std::optional<int> status = Ended(viewerPid, std::chrono::seconds(30));
    Check(status.has_value(), "Escape ends the program");
    Check(status.value_or(-1) == 0, "with exit status 0 (got " + std::to_string(status.value_or(-1)) + ")");
    if (failures) ShowViewerErrors(dir);
}

// ---- A folder -------------------------------------------------------------------

// A folder stands for its pictures, of every format, in natural name order;
// a hidden picture, a subfolder named like a picture and a picture under
// another extension each sit where they would show were they not left out.
// Each picture is an hour long, so that only the keys step the show.
void Folder(const std::string& viewer, const fs::path& dir) {
    const fs::path pics = dir / "pics";
    fs::create_directories(pics / "3.bmp");
    auto solid = [](uint32_t c) { return [c](int, int) { return c; }; };
    WriteBmp(pics / "3.bmp" / "4.bmp", 40, 40, solid(0xFF00FF));
    WriteBmp(pics / ".1.bmp", 40, 40, solid(0xFF00FF));
    WriteBmp(pics / "5.txt", 40, 40, solid(0xFF00FF));
    WriteBmp(dir / "lone.bmp", 144, 88, solid(0x808080));
    // No colour with its two low bits set: a GIF's lose them.
    WriteBmp(pics / "2.bmp", 160, 100, solid(0xC04080));
    WriteGif(pics / "10.gif", 96, 64, 0x40C080);
    WriteTga(pics / "a.tga", 128, 80, 0x4080C0);
    WritePcx(pics / "B.pcx", 112, 72, 0x80C040);

    struct Slide {
        const char* title;
        int width, height;
        uint32_t colour;
    };
    const Slide lone{"LONE.BMP", 144, 88, 0x808080}, two{"2.BMP", 160, 100, 0xC04080},
        ten{"10.GIF", 96, 64, 0x40C080}, a{"A.TGA", 128, 80, 0x4080C0}, b{"B.PCX", 112, 72, 0x80C040};
    struct Case {
        std::vector<std::string> names;
        std::vector<Slide> slides;
        const char* last;  // the key pressed on the last slide
    };
    const Case cases[] = {{{"pics"}, {two, ten, a, b}, "space"}, {{"lone.bmp", "pics/"}, {lone, two}, "Escape"}};
    for (const Case& c : cases) {
        std::string line = "vistrel -d 3600";
        std::vector<std::string> args = {"timeout", "240", viewer, "-d", "3600"};
        for (const std::string& n : c.names) {
            args.push_back(n);
            line += " " + n;
        }
        pid_t pid = Spawn(args, dir, (dir / VIEWER_ERRORS).string());
        std::string pattern = c.slides[0].title;
        for (size_t dot = pattern.find('.'); dot != std::string::npos; dot = pattern.find('.', dot + 2))
            pattern.insert(dot, "\\");
        std::string id = FindWindowTitled(pattern);
        Check(!id.empty(), line + ": a window titled " + c.slides[0].title + " appears");
        if (id.empty()) {
            Stop(pid);
            ShowViewerErrors(dir);
            continue;
        }
        bool stepped = true;
        for (size_t i = 0; i < c.slides.size() && stepped; ++i) {
            const Slide& s = c.slides[i];
            std::string title;
            Geometry g;
            bool shown = Eventually([&] {
                title = TitleOf(id);
                g = GeometryOf(id);
                return title == s.title && g.width == s.width && g.height == s.height;
            });
            bool filled = shown && Eventually([&] {
                std::optional<Screen> screen = Grab();
                return screen && screen->At(g.x + 1, g.y + 1) == s.colour &&
                       screen->At(g.x + s.width / 2, g.y + s.height / 2) == s.colour &&
                       screen->At(g.x + s.width - 2, g.y + s.height - 2) == s.colour;
            });
            Check(shown && filled, line + ": picture " + std::to_string(i + 1) + " is " + s.title + ", " +
                                       std::to_string(s.width) + " x " + std::to_string(s.height) +
                                       ", its colour filling the window: " + title + ", " + std::to_string(g.width) +
                                       " x " + std::to_string(g.height));
            stepped = shown;
            if (shown) Run("xdotool windowfocus --sync " + id + " key " + (i + 1 < c.slides.size() ? "space" : c.last));
        }
        if (!stepped) {
            Stop(pid);
            continue;
        }
        std::optional<int> status = Ended(pid, std::chrono::seconds(30));
        Check(status.value_or(-1) == 0, line + ": " + c.last + " on " + c.slides.back().title +
                                            " ends the show with status 0 (got " +
                                            std::to_string(status.value_or(-1)) + ")");
    }
    if (failures) ShowViewerErrors(dir);
}

// ---- Without a window ------------------------------------------------------------

// Runs the viewer with these words and environment changes, its standard
// output and error captured; its exit status and how long it ran.
struct Ran {
    std::string out;
    std::string err;
    int status = -1;
    double seconds = 0;
};

Ran RunViewer(const std::string& viewer, const std::string& words, const std::string& environment,
              const fs::path& dir) {
    auto start = std::chrono::steady_clock::now();
    fs::path errors = dir / "viewer-stderr.txt";
    std::string line = environment + " timeout 60 " + viewer + " " + words + " 2>" + errors.string();
    Ran r;
    FILE* pipe = popen(line.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    int rc = pclose(pipe);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(errors);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return r;
}

void WithoutWindows(const std::string& viewer, const fs::path& dir) {
    WriteBmp(dir / "a.bmp", 200, 120, Quadrants);
    std::string a = (dir / "a.bmp").string();
    // Two pictures shown unseen would take 20 s; without a display to show
    // them on there is no show, and the viewer says so. The bound leaves a
    // loaded machine its time to start the program.
    for (const char* environment : {"env -u DISPLAY -u WAYLAND_DISPLAY", "DISPLAY=:987 WAYLAND_DISPLAY=",
                                    "SDL_VIDEODRIVER=offscreen", "SDL_VIDEODRIVER=dummy"}) {
        Ran r = RunViewer(viewer, a + " " + a, environment, dir);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.2f", r.seconds);
        Check(r.status == 1 && r.seconds < 15 && r.err.find("no window") != std::string::npos,
              std::string("without a display (") + environment + ") the viewer says so and ends at once with status 1: status " +
                  std::to_string(r.status) + " after " + seconds + " s, said: " + Trim(r.err));
    }
    for (const char* word : {"--help", "-h"}) {
        Ran r = RunViewer(viewer, word, "env -u DISPLAY -u WAYLAND_DISPLAY", dir);
        bool table = r.out.find("usage: vistrel") != std::string::npos && r.out.find("Escape") != std::string::npos &&
                     r.out.find("wheel") != std::string::npos && r.out.find("BASENAME") != std::string::npos &&
                     r.out.find("TGA") != std::string::npos;
        Check(r.status == 0 && table, std::string(word) + " prints the usage, keys and formats, status 0");
    }
    Ran version = RunViewer(viewer, "--version", "env -u DISPLAY -u WAYLAND_DISPLAY", dir);
    Check(version.status == 0 && version.out.rfind("vistrel ", 0) == 0, "--version prints the version: " + Trim(version.out));
    Ran none = RunViewer(viewer, "", "", dir);
    Check(none.status == 0 && none.out.empty() && none.err.rfind("usage: vistrel", 0) == 0 &&
              std::count(none.err.begin(), none.err.end(), '\n') == 1,
          "no argument: status 0 and the usage line on stderr: " + Trim(none.err));
    Ran unknown = RunViewer(viewer, "-f " + a, "", dir);
    Check(unknown.status == 2 && unknown.seconds < 15 && unknown.err.find("unknown option '-f'") != std::string::npos &&
              unknown.err.find("usage: vistrel") != std::string::npos,
          "an unknown option: status 2, said with the usage line, no show: " + Trim(unknown.err));
    Ran nothing = RunViewer(viewer, (dir / "hol").string(), "", dir);
    Check(nothing.status == 1 && nothing.err.find("no pictures found for " + (dir / "hol").string()) != std::string::npos,
          "a base name without pictures says so: " + Trim(nothing.err));
}

// ---- Under a window manager ---------------------------------------------------------

// The big picture codes its coordinates in its colour, 12 bits each.
uint32_t Coded(int x, int y) { return (static_cast<uint32_t>(x & 0xFFF) << 12) | static_cast<uint32_t>(y & 0xFFF); }
int CodedX(uint32_t c) { return static_cast<int>(c >> 12); }
int CodedY(uint32_t c) { return static_cast<int>(c & 0xFFF); }

constexpr int BIG_W = 1500;
constexpr int BIG_H = 1000;
constexpr uint32_t BAR_FACE = 0xE0E0E0;
constexpr uint32_t BAR_TRACK = 0xC0C0C0;

// Where the window is on the screen (xwininfo knows the frame; xdotool's
// position is off under a reparenting manager) and the frame's sides.
struct Box {
    int x = -1, y = -1, width = -1, height = -1;
    int left = -1, right = -1, top = -1, bottom = -1;
};

Box BoxOf(const std::string& id) {
    Box b;
    std::string info = Run("xwininfo -id " + id);
    auto field = [&](const char* name) {
        const char* at = std::strstr(info.c_str(), name);
        return at ? std::atoi(at + std::strlen(name)) : -1;
    };
    b.x = field("Absolute upper-left X:");
    b.y = field("Absolute upper-left Y:");
    b.width = field("Width:");
    b.height = field("Height:");
    std::string extents = Run("xprop -id " + id + " _NET_FRAME_EXTENTS");
    const char* eq = std::strchr(extents.c_str(), '=');
    if (eq) std::sscanf(eq + 1, " %d, %d, %d, %d", &b.left, &b.right, &b.top, &b.bottom);
    return b;
}

// The picture's coordinates seen at the client's (x, y).
std::string SeenAt(const Screen& s, const Box& b, int x, int y) {
    uint32_t c = s.At(b.x + x, b.y + y);
    return "(" + std::to_string(CodedX(c)) + "," + std::to_string(CodedY(c)) + ")";
}

// Checks that the screen comes to show what good asks for; what the client's
// top-left corner shows in the end goes with the verdict.
void CheckScreen(const Box& b, const std::string& what, const std::function<bool(const Screen&)>& good) {
    std::optional<Screen> s;
    bool ok = Eventually([&] { return (s = Grab()) && good(*s); });
    Check(ok, what + ": the client's top-left corner shows " + (s ? SeenAt(*s, b, 0, 0) : std::string("nothing")));
}

// On a picture that fits, the keys and the wheel scroll nothing and leave
// the show running: it steps on by itself. A left click pauses it and the
// title says so; another resumes it.
void PauseAndTitle(const std::string& viewer, const fs::path& dir) {
    pid_t pid = Spawn({"timeout", "240", viewer, "b.bmp", "c.bmp"}, dir, (dir / VIEWER_ERRORS).string());
    std::string id = FindWindowTitled("B\\.BMP");
    Check(!id.empty(), "a window titled B.BMP appears");
    if (id.empty()) {
        Stop(pid);
        return;
    }
    Run("xdotool windowfocus --sync " + id);
    Run("xdotool key --delay 30 Right Down Next End Left Up Prior Home");
    Run("xdotool mousemove --window " + id + " 50 40 click 5 click 4 click 5");
    // B.BMP's 10 s ran from its load, before the keys; a paused show would
    // never step on.
    bool went = Eventually([&] { return TitleOf(id) == "C.BMP"; }, std::chrono::seconds(40));
    Check(went, "keys and the wheel on a picture that fits do not pause the show: it steps on to C.BMP, title " +
                    TitleOf(id));
    Run("xdotool mousemove --window " + id + " 20 20 click 1");
    bool paused = Eventually([&] { return TitleOf(id) == "C.BMP - paused"; });
    Check(paused, "a left click pauses: " + TitleOf(id));
    // Far from the first click, so that the two cannot pair.
    Run("xdotool mousemove --window " + id + " 70 60 click 1");
    bool resumed = Eventually([&] { return TitleOf(id) == "C.BMP"; });
    Check(resumed, "another resumes: " + TitleOf(id));
    // The last picture's fresh 10 s end the show.
    std::optional<int> ended = Ended(pid, std::chrono::seconds(60));
    Check(ended.value_or(-1) == 0, "and the resumed show ends by itself with status 0 (got " +
                                       std::to_string(ended.value_or(-1)) + ")");
}

// A picture wider than the screen but not as tall: the window is taller by
// the horizontal bar, so that the bar hides none of its rows and no
// vertical bar is needed; the frame openbox draws is learned only once the
// window is shown.
void RoomForTheBar(const std::string& viewer, const fs::path& dir) {
    constexpr int WIDE_H = 300;
    WriteBmp(dir / "wide.bmp", BIG_W, WIDE_H, Coded);
    pid_t pid = Spawn({"timeout", "240", viewer, "wide.bmp"}, dir, (dir / VIEWER_ERRORS).string());
    std::string id = FindWindowTitled("WIDE\\.BMP");
    Check(!id.empty(), "a window titled WIDE.BMP appears");
    if (id.empty()) {
        Stop(pid);
        return;
    }
    Box b;
    bool sized = Eventually([&] {
        b = BoxOf(id);
        return b.height == WIDE_H + 16 && b.x + b.width + b.right <= 1024 && b.width > 1024 - 40;
    });
    Check(sized, "a picture wider than the screen gets a window taller by its bar: " + std::to_string(b.width) +
                     "x" + std::to_string(b.height));
    CheckScreen(b, "its last row shows above the bar, and no vertical bar takes its last columns",
                [&](const Screen& s) {
                    return s.At(b.x, b.y + WIDE_H - 1) == Coded(0, WIDE_H - 1) &&
                           s.At(b.x + b.width - 1, b.y) == Coded(b.width - 1, 0) &&
                           s.At(b.x + b.width - 14, b.y + b.height - 8) == BAR_FACE;
                });
    Run("xdotool windowfocus --sync " + id);
    Run("xdotool key Escape");
    Ended(pid, std::chrono::seconds(30));
}

// The fitted view and full screen: a picture of four coloured quadrants,
// larger than the screen, shown whole in its window with Z (no bars, the
// scale in the title), full screen with F (the whole screen, centred on
// black), full size again with Z there (both bars, the keys scroll), and in
// its window again with F.
void FittedAndFullScreen(const std::string& viewer, const fs::path& dir) {
    constexpr int W = 2000, H = 1400;
    WriteBmp(dir / "quad.bmp", W, H, [](int x, int y) -> uint32_t {
        if (y < H / 2) return x < W / 2 ? 0xFF0000 : 0x00FF00;
        return x < W / 2 ? 0x0000FF : 0xFFFFFF;
    });
    pid_t viewerPid = Spawn({"timeout", "240", viewer, "quad.bmp"}, dir, (dir / VIEWER_ERRORS).string());
    std::string id = FindWindowTitled("QUAD\\.BMP");
    Check(!id.empty(), "a window titled QUAD.BMP appears");
    if (id.empty()) {
        Stop(viewerPid);
        return;
    }
    Run("xdotool mousemove --window " + id + " 300 300 click 1");  // paused: the show waits for the checks
    Check(Eventually([&] { return TitleOf(id) == "QUAD.BMP - paused"; }), "paused");
    Run("xdotool windowfocus --sync " + id);
    Run("xdotool key z");
    std::string fitted;
    bool scaled = Eventually([&] {
        fitted = TitleOf(id);
        return fitted.rfind("QUAD.BMP - ", 0) == 0 && fitted.find("% - paused") != std::string::npos;
    });
    Check(scaled, "Z: the title gives the scale: " + fitted);
    // The window: the picture's shape, within the screen with its frame.
    Box b;
    bool shaped = Eventually([&] {
        b = BoxOf(id);
        return b.width > 900 && b.width <= 1024 && b.x - b.left >= 0 && b.y + b.height + b.bottom <= 768 &&
               std::abs(b.width * H - b.height * W) <= 2 * W;
    });
    Check(shaped, "the fitted window keeps the picture's shape and stays on the screen: " + std::to_string(b.width) + "x" +
              std::to_string(b.height));
    auto quadrants = [&](const Screen& s, int left, int top, int w, int h) {
        return s.At(left + 5, top + 5) == 0xFF0000 && s.At(left + w - 6, top + 5) == 0x00FF00 &&
               s.At(left + 5, top + h - 6) == 0x0000FF && s.At(left + w - 6, top + h - 6) == 0xFFFFFF &&
               s.At(left + w / 2 - 4, top + h / 2 - 4) == 0xFF0000 && s.At(left + w / 2 + 3, top + h / 2 + 3) == 0xFFFFFF;
    };
    CheckScreen(b, "the whole picture is in the window, no bars beside it",
                [&](const Screen& s) { return quadrants(s, b.x, b.y, b.width, b.height); });

    Run("xdotool key f");
    Box f;
    bool whole = Eventually([&] {
        f = BoxOf(id);
        return f.x == 0 && f.y == 0 && f.width == 1024 && f.height == 768;
    });
    Check(whole, "F: the window covers the whole screen: " + std::to_string(f.width) + "x" + std::to_string(f.height) +
              " at " + std::to_string(f.x) + "," + std::to_string(f.y));
    Check(Run("xprop -id " + id + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN") != std::string::npos,
          "and the window manager knows it is full screen");
    // Fitted to the whole screen: 1024 x 717, from row 25.
    const int fh = (H * 1024 + W / 2) / W;
    const int top = (768 - fh) / 2;
    CheckScreen(f, "the fitted picture is centred on black", [&](const Screen& s) {
        return quadrants(s, 0, top, 1024, fh) && s.At(512, top - 3) == 0 && s.At(512, top + fh + 2) == 0;
    });
    bool again = Eventually([&] { return TitleOf(id) == "QUAD.BMP - 51% - paused"; });
    Check(again, "scaled again for the whole screen: " + TitleOf(id));

    Run("xdotool key z");
    Check(Eventually([&] { return TitleOf(id) == "QUAD.BMP - paused"; }), "Z full screen: full size again");
    // Both bars at the screen's edges; the picture's middle in the middle.
    auto barsAtTheEdges = [&](const Screen& s) {
        return s.At(1024 - 8, 768 - 8) == BAR_TRACK && s.At(1024 - 14, 768 - 30) == BAR_FACE &&
               s.At(1024 - 30, 768 - 14) == BAR_FACE;
    };
    CheckScreen(f, "both bars at the screen's edges, the picture's middle in the middle", [&](const Screen& s) {
        return barsAtTheEdges(s) && s.At(500, 372) == 0xFF0000 && s.At(510, 378) == 0xFFFFFF;
    });
    Run("xdotool key --delay 30 End End End End Next Next Next Next");
    CheckScreen(f, "End and Page Down reach the picture's last corner full screen", [&](const Screen& s) {
        return barsAtTheEdges(s) && s.At(1024 - 17, 768 - 17) == 0xFFFFFF && s.At(5, 5) == 0xFF0000;
    });

    Run("xdotool key f");
    Check(Eventually([&] {
              Box w = BoxOf(id);
              return w.top > 0 && w.width < 1024 && w.y - w.top >= 0;
          }),
          "F again: a framed window once more");
    Run("xdotool key Escape");
    std::optional<int> status = Ended(viewerPid, std::chrono::seconds(30));
    Check(status.value_or(-1) == 0, "Escape ends it with status 0 (got " + std::to_string(status.value_or(-1)) + ")");
}

void UnderWindowManager(const std::string& viewer, const fs::path& dir) {
    WriteBmp(dir / "big.bmp", BIG_W, BIG_H, Coded);
    WriteBmp(dir / "b.bmp", 100, 80, [](int, int) { return 0xFFFF00u; });
    WriteBmp(dir / "c.bmp", 90, 70, [](int, int) { return 0x00FFFFu; });
    setenv("DISPLAY", displayName.c_str(), 1);
    pid_t viewerPid = Spawn({"timeout", "240", viewer, "big.bmp", "b.bmp", "big.bmp"}, dir,
                            (dir / VIEWER_ERRORS).string());
    std::string id = FindWindowTitled("BIG\\.BMP");
    Check(!id.empty(), "under openbox a window titled BIG.BMP appears");
    if (id.empty()) {
        Stop(viewerPid);
        ShowViewerErrors(dir);
        return;
    }
    // Paused, so that the slide timer cannot step on while the checks run.
    Run("xdotool mousemove --window " + id + " 300 300 click 1");
    Box b;
    bool onScreen = Eventually([&] {
        b = BoxOf(id);
        return b.top > 0 && b.x - b.left >= 0 && b.y - b.top >= 0 && b.x + b.width + b.right <= 1024 &&
               b.y + b.height + b.bottom <= 768 && b.width > 1024 - 40 && b.height > 768 - 80;
    });
    Check(onScreen, "the window and its frame take the screen and stay on it: " + std::to_string(b.width) + "x" +
                        std::to_string(b.height) + " at " + std::to_string(b.x) + "," + std::to_string(b.y) +
                        ", frame " + std::to_string(b.left) + "/" + std::to_string(b.top) + "/" +
                        std::to_string(b.right) + "/" + std::to_string(b.bottom));
    int cw = b.width - 16;  // the client area, both bars shown
    int ch = b.height - 16;
    auto barsShown = [&](const Screen& s) {
        // The down arrow, the right arrow and the corner between the bars.
        return s.At(b.x + b.width - 14, b.y + b.height - 30) == BAR_FACE &&
               s.At(b.x + b.width - 30, b.y + b.height - 14) == BAR_FACE &&
               s.At(b.x + b.width - 8, b.y + b.height - 8) == BAR_TRACK;
    };
    CheckScreen(b, "both bars and their arrows are on the screen, beside the picture",
                [&](const Screen& s) { return barsShown(s) && s.At(b.x + 5, b.y + 5) == Coded(5, 5); });

    Run("xdotool windowfocus --sync " + id);
    std::string keys;
    for (int i = 0; i < 8; ++i) keys += " End Next";
    Run("xdotool key --delay 30" + keys);
    CheckScreen(b, "End and Page Down bring the last column and row into view", [&](const Screen& s) {
        return s.At(b.x + cw - 1, b.y + ch - 1) == Coded(BIG_W - 1, BIG_H - 1) &&
               s.At(b.x, b.y) == Coded(BIG_W - cw, BIG_H - ch);
    });

    // Back to the start, then two notches of the wheel down: two sixteenths.
    std::string back;
    for (int i = 0; i < 8; ++i) back += " Home Prior";
    Run("xdotool key --delay 30" + back);
    CheckScreen(b, "Home and Page Up go back to the start", [&](const Screen& s) { return s.At(b.x, b.y) == Coded(0, 0); });
    Run("xdotool mousemove --window " + id + " 400 300 click 5 click 5");
    int line = ch / 16 + 1;
    CheckScreen(b, "two notches of the wheel scroll down two sixteenths",
                [&](const Screen& s) { return s.At(b.x, b.y) == Coded(0, 2 * line); });
    // Shift is held until the scroll shows, as a hand holds it: the viewer
    // may read the release together with the notch.
    Run("xdotool keydown shift click 5");
    int column = cw / 16 + 1;
    CheckScreen(b, "Shift and the wheel scroll sideways",
                [&](const Screen& s) { return s.At(b.x, b.y) == Coded(column, 2 * line); });
    Run("xdotool keyup shift");

    // The down arrow held: the press scrolls one line and, after 400 ms, a
    // repeat every 50 ms follows. How many repeats a given hold makes
    // depends on when the viewer runs, so the arrow is held until the
    // repeats have reached the end of the range, four lines down, and
    // released on every path.
    Run("xdotool mousemove --window " + id + " " + std::to_string(b.width - 8) + " " + std::to_string(b.height - 24) +
        " mousedown 1");
    int top = -1;
    bool repeated = Eventually([&] {
        std::optional<Screen> s = Grab();
        if (!s) return false;
        uint32_t c = s->At(b.x, b.y);
        top = CodedX(c) == column ? CodedY(c) : -1;
        return top == BIG_H - ch;
    });
    Run("xdotool mouseup 1");
    Check(repeated && BIG_H - ch > 3 * line, "a held scroll arrow repeats to the end of the range: from row " +
                                                         std::to_string(2 * line) + " one line is " +
                                                         std::to_string(line) + ", the top row came to " +
                                                         std::to_string(top));
    CheckScreen(b, "and stops there once released",
                [&](const Screen& s) { return s.At(b.x, b.y) == Coded(column, BIG_H - ch); });

    // The keys beside Escape and the mouse; the show is paused.
    Check(TitleOf(id) == "BIG.BMP - paused", "the title says the show is paused: " + TitleOf(id));
    Run("xdotool windowfocus --sync " + id);
    Run("xdotool key space");
    Check(Eventually([&] { return TitleOf(id) == "B.BMP"; }), "Space steps forward");
    Run("xdotool key BackSpace");
    Check(Eventually([&] { return TitleOf(id) == "BIG.BMP"; }), "Backspace steps back");
    Run("xdotool key n");
    Check(Eventually([&] { return TitleOf(id) == "B.BMP"; }), "N steps forward");
    Run("xdotool key p");
    Check(Eventually([&] { return TitleOf(id) == "BIG.BMP"; }), "P steps back");
    Run("xdotool key q");
    std::optional<int> status = Ended(viewerPid, std::chrono::seconds(30));
    Check(status.value_or(-1) == 0, "Q ends the show with status 0 (got " + std::to_string(status.value_or(-1)) + ")");

    PauseAndTitle(viewer, dir);
    RoomForTheBar(viewer, dir);
    FittedAndFullScreen(viewer, dir);

    // Destroyed from outside, as by xdotool or a window manager's kill.
    for (const char* how : {"windowclose", "windowkill"}) {
        pid_t pid = Spawn({"timeout", "240", viewer, "b.bmp"}, dir, (dir / VIEWER_ERRORS).string());
        std::string w = FindWindowTitled("B\\.BMP");
        Run(std::string("xdotool ") + how + " " + w);
        std::optional<int> ended = Ended(pid, std::chrono::seconds(30));
        Check(!w.empty() && ended.value_or(-1) == 0, std::string("xdotool ") + how +
                                                          " ends the show with status 0 (got " +
                                                          std::to_string(ended.value_or(-1)) + ")");
    }
    if (failures) ShowViewerErrors(dir);
}

// ---- Servers ------------------------------------------------------------------

struct Server {
    pid_t pid = -1;
    pid_t windowManager = -1;
    int pipeFd = -1;
    std::string name;  // ":N"
    std::string log;
};

// An Xvfb of its own: it picks a free display itself and writes its number
// when ready.
bool StartServer(Server* server) {
    char logTemplate[] = "/tmp/vistrel-e2e-server-XXXXXX";
    int logFd = mkstemp(logTemplate);
    if (logFd >= 0) close(logFd);
    server->log = logTemplate;
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_t pid = fork();
    if (pid > 0) {
        setpgid(pid, pid);
        Remember(pid);
    }
    if (pid == 0) {
        setpgid(0, 0);
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        int log = open(server->log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log >= 0 ? log : null, STDERR_FILENO);
        std::string fd = std::to_string(fds[1]);
        // -noreset: the server must not start over whenever its last client
        // leaves, or the viewer may knock while it does.
        execlp("timeout", "timeout", "290", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    server->pid = pid;
    server->pipeFd = fds[0];
    // The server gives up when it cannot write, so the pipe stays open
    // while the server runs.
    std::string number = xtest::ReadDisplayNumber(fds[0], PATIENCE);
    if (number.empty()) return false;
    server->name = ":" + number;
    return true;
}

// openbox on the server, waited for until it has taken the screen over.
bool StartWindowManager(Server* server, const fs::path& dir) {
    fs::path ready = dir / "openbox-ready";
    std::string startup = "touch " + ready.string();
    setenv("DISPLAY", server->name.c_str(), 1);
    server->windowManager =
        Spawn({"timeout", "280", "openbox", "--sm-disable", "--startup", startup}, dir, (dir / "openbox.txt").string());
    return Eventually([&] { return fs::exists(ready); });
}

void StopServer(Server* server) {
    Stop(server->windowManager);
    Stop(server->pid);
    if (server->pipeFd >= 0) close(server->pipeFd);
    if (failures) {
        std::ifstream in(server->log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty()) std::printf("the X server %s said:\n%s\n", server->name.c_str(), text.c_str());
    }
    std::remove(server->log.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: e2e_driver path/to/vistrel\n");
        return 1;
    }
    for (const char* tool : {"Xvfb", "xdotool", "xwd", "timeout"})
        if (!OnPath(tool)) {
            std::printf("skipped: %s is not installed\n", tool);
            return SKIP;
        }
    for (int stop : {SIGTERM, SIGINT, SIGHUP}) signal(stop, EndChildren);
    std::string viewer = fs::absolute(argv[1]).string();
    char dirTemplate[] = "/tmp/vistrel-e2e-XXXXXX";
    fs::path dir = mkdtemp(dirTemplate) ? fs::path(dirTemplate) : fs::path();
    if (dir.empty()) {
        std::printf("FAIL a scratch folder\n");
        return 1;
    }
    // The toolkit's own allocations at exit are not the viewer's leaks; the
    // last setting of an option wins, so this holds whatever the run set.
    const char* asan = getenv("ASAN_OPTIONS");
    std::string options = std::string(asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);

    WithoutWindows(viewer, dir);

    Server bare;
    if (StartServer(&bare)) {
        displayName = bare.name;
        std::printf("display %s, no window manager\n", displayName.c_str());
        Show(viewer, dir);
        Folder(viewer, dir);
    } else {
        Check(false, "Xvfb starts");
    }
    StopServer(&bare);

    bool haveWm = true;
    for (const char* tool : {"openbox", "xwininfo", "xprop"})
        if (!OnPath(tool)) {
            std::printf("skipped under a window manager: %s is not installed\n", tool);
            haveWm = false;
        }
    if (haveWm) {
        Server managed;
        if (StartServer(&managed)) {
            displayName = managed.name;
            std::printf("display %s under openbox\n", displayName.c_str());
            if (StartWindowManager(&managed, dir)) {
                UnderWindowManager(viewer, dir);
            } else {
                Check(false, "openbox starts");
            }
        } else {
            Check(false, "a second Xvfb starts");
        }
        StopServer(&managed);
    }

    std::error_code ec;
    fs::remove_all(dir, ec);
    std::printf("%s\n", failures ? "e2e: FAILED" : "e2e: passed");
    return failures ? 1 : 0;
}
