// SPDX-License-Identifier: MIT
// The viewer's command line: options anywhere before "--", every other word
// a name of the show, in its order.
#include "shell/command_line.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "shell/shell.h"

const char* const USAGE_LINE = "usage: vistrel [OPTION]... PICTURE|FOLDER... | BASENAME   (vistrel --help tells more)\n";

const char* const USAGE_TEXT =
    "usage: vistrel [OPTION]... PICTURE...   show the pictures, in the order given; a folder\n"
    "                                        stands for its pictures, in natural name order\n"
    "       vistrel [OPTION]... BASENAME     show those of BASENAME.bmp, 0BASENAME.bmp ... 9BASENAME.bmp,\n"
    "                                        then the same for .dib, .gif, .pcx and .tga, that exist\n"
    "\n"
    "  -d, --delay SECONDS   each picture's time, 0.1 to 3600 seconds (default 10)\n"
    "  -h, --help            this text\n"
    "      --version         the version\n"
    "      --                the words after it are names, even those beginning with '-'\n"
    "\n"
    "When the first name is a file, or has a '.' as its fourth character from the end,\n"
    "every name is a picture; otherwise it is a base name. Each picture is shown for\n"
    "10 seconds (or -d's time) in a window sized to it; the show ends after the last\n"
    "one. A display is needed. A picture that cannot be shown is a turn without a\n"
    "picture, said on stderr.\n"
    "\n"
    "  left double click, Space, N     next picture (ends the show after the last)\n"
    "  right click, Backspace, P       previous picture\n"
    "  left click                      pauses the show (the title says so); again, resumes it\n"
    "  right double click, Escape, Q   ends the show\n"
    "  arrow keys, mouse wheel         scroll a picture larger than the window\n"
    "  Shift + wheel, sideways wheel   scroll sideways\n"
    "  Page Up / Page Down             scroll up / down by half the window\n"
    "  Home / End                      scroll left / right by half the window\n"
    "  scroll bars                     as usual; scrolling that moves the picture pauses the show\n"
    "  Z                               fitted view: a picture larger than the screen is shown\n"
    "                                  scaled down to fit (the title gives the scale); again, full size\n"
    "  F, F11                          full screen, the picture centred on black; again, a window\n"
    "  + / -                           a second more / less for each picture (the title says so)\n"
    "\n"
    "Formats: BMP and DIB (Windows and OS/2; 1 to 32 bits, uncompressed, bit fields, RLE8,\n"
    "RLE4), GIF (the first image), PCX (8-bit, 1-bit, 16-colour and 24-bit), TGA, PNG\n"
    "(transparency over black) and JPEG (turned as its EXIF orientation says).\n";

namespace {

bool AskHelp(CommandLine& line, const char*) {
    line.action = CommandLineAction::Help;
    return true;
}

bool AskVersion(CommandLine& line, const char*) {
    line.action = CommandLineAction::Version;
    return true;
}

// Seconds as people write them, "10", "2.5" or ".5": digits and at most one
// point, nothing else (no sign, exponent or spaces), whatever the locale.
bool ReadSeconds(const char* text, double* seconds) {
    double whole = 0;
    double scale = 0;  // the place of the next digit after the point; 0 before it
    int digits = 0;
    for (const char* p = text; *p; ++p) {
        if (*p == '.' && scale == 0) {
            scale = 0.1;
        } else if (*p >= '0' && *p <= '9') {
            if (scale == 0) {
                whole = whole * 10 + (*p - '0');
            } else {
                whole += (*p - '0') * scale;
                scale /= 10;
            }
            // Past this many digits the value is out of range or its last
            // digits do not count; either way a bound holds.
            if (++digits > 40) return false;
        } else {
            return false;
        }
    }
    *seconds = whole;
    return digits > 0;
}

bool Refuse(CommandLine& line, std::string why) {
    line.action = CommandLineAction::UsageError;
    line.error = std::move(why);
    return false;
}

bool TakeDelay(CommandLine& line, const char* value) {
    double seconds = 0;
    const double lowest = SLIDE_INTERVAL_MIN_MS / 1000.0;
    const double highest = SLIDE_INTERVAL_MAX_MS / 1000.0;
    // A hair below 0.1 still counts as 0.1, as the sum of its digits may not
    // quite reach it.
    if (!ReadSeconds(value, &seconds) || seconds < lowest - 1e-9 || seconds > highest)
        return Refuse(line, std::string("a delay is seconds from 0.1 to 3600, not '") + value + "'");
    line.delayMs = static_cast<uint32_t>(
        std::clamp<long long>(std::llround(seconds * 1000), SLIDE_INTERVAL_MIN_MS, SLIDE_INTERVAL_MAX_MS));
    return true;
}

const std::vector<OptionSpec> VIEWER_OPTIONS = {
    {'d', "delay", true, TakeDelay},
    {'h', "help", false, AskHelp},
    {0, "version", false, AskVersion},
};

// One option word, with the next word when the option takes its value from
// there (*next is then moved past it); false once the command line is
// refused.
bool TakeOption(CommandLine& line, const std::vector<OptionSpec>& options, int argc, char** argv, int* next) {
    const char* word = argv[*next - 1];
    const OptionSpec* found = nullptr;
    const char* value = nullptr;
    std::string shown;  // the option as the user is told about it
    if (word[1] == '-') {
        const char* name = word + 2;
        const char* equals = std::strchr(name, '=');
        size_t length = equals ? static_cast<size_t>(equals - name) : std::strlen(name);
        for (const OptionSpec& o : options)
            if (o.longName && std::strlen(o.longName) == length && std::strncmp(o.longName, name, length) == 0)
                found = &o;
        shown = std::string(word, 2 + length);
        if (found && equals) {
            if (!found->takesValue) return Refuse(line, "option '" + shown + "' takes no value");
            value = equals + 1;
        }
    } else {
        for (const OptionSpec& o : options)
            if (o.shortName && o.shortName == word[1]) found = &o;
        shown = std::string(word, 2);
        // What follows a short option is its value; an option without one
        // stands alone.
        if (found && word[2] != '\0') {
            if (!found->takesValue) found = nullptr;
            else value = word + 2;
        }
        if (!found) shown = word;
    }
    if (!found) return Refuse(line, "unknown option '" + shown + "'");
    if (found->takesValue && !value) {
        if (*next >= argc) return Refuse(line, "option '" + shown + "' needs a value");
        value = argv[(*next)++];
    }
    return found->apply(line, value);
}

}  // namespace

CommandLine ParseWords(int argc, char** argv, const std::vector<OptionSpec>& options) {
    CommandLine line;
    bool optionsEnded = false;
    for (int i = 1; i < argc;) {
        char* word = argv[i++];
        if (!optionsEnded && std::strcmp(word, "--") == 0) {
            optionsEnded = true;
        } else if (!optionsEnded && word[0] == '-') {
            // The first option that decides what the program does (a
            // refusal, --help, --version) decides it.
            if (!TakeOption(line, options, argc, argv, &i) || line.action != CommandLineAction::Show) return line;
        } else {
            line.names.push_back(word);
        }
    }
    if (line.names.empty()) line.action = CommandLineAction::NoArguments;
    return line;
}

CommandLine ParseCommandLine(int argc, char** argv) { return ParseWords(argc, argv, VIEWER_OPTIONS); }
