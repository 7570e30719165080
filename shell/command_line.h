// SPDX-License-Identifier: MIT
// The viewer's command line: the options it knows and the names of the show.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/shell.h"

enum class CommandLineAction {
    Show,         // names holds the pictures, or the base name first
    Help,         // the usage on stdout, status 0
    Version,      // the version on stdout, status 0
    NoArguments,  // the usage line on stderr, status 0: nothing to show
    UsageError,   // error and the usage line on stderr, status 2, no window
};

// What the words after the program's name ask for. An option added later
// puts its value here, beside names.
struct CommandLine {
    CommandLineAction action = CommandLineAction::Show;
    std::vector<char*> names;  // the words that are not options, in their order
    DWORD delayMs = SLIDE_INTERVAL_MS;  // -d, --delay: each picture's time, 100..3600000 ms
    std::string error;         // UsageError: what was wrong, as the user is told it
};

// One option the viewer knows. A word that begins with '-' before "--" is
// an option: "-x" or "--long"; one that takes a value has it in the next
// word, joined ("-x5", "--long=5"), or both ways.
struct OptionSpec {
    char shortName;        // 0 when there is only the long name
    const char* longName;  // without its "--"; nullptr when there is only the short one
    bool takesValue;
    // Records the option in line (value is null when the option takes
    // none); false, with line.error set, when the value is refused.
    bool (*apply)(CommandLine& line, const char* value);
};

// The words with the viewer's own options.
CommandLine ParseCommandLine(int argc, char** argv);
// The words with the options given: the parser alone, for tests.
CommandLine ParseWords(int argc, char** argv, const std::vector<OptionSpec>& options);

// The usage with the keys and formats (--help), and the one line of it said
// with a usage error or when there is nothing to show.
extern const char* const USAGE_TEXT;
extern const char* const USAGE_LINE;
