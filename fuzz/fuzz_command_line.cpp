// SPDX-License-Identifier: MIT
// The viewer's command line: the words split at NUL bytes, parsed as the
// program parses its own.
//
// Checks: no crash; the words are left as they were; a second parse of the
// same words gives the same line; every name is one of the words, in their
// order, never the program's name; a usage error says why and only a usage
// error does; the delay of a line to show is one -d may set.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "shell/command_line.h"
#include "shell/shell.h"

namespace {

constexpr size_t MAX_WORDS = 64;

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

bool SameLine(const CommandLine& a, const CommandLine& b) {
    return a.action == b.action && a.names == b.names && a.delayMs == b.delayMs && a.error == b.error;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words = {"vistrel"};
    for (size_t at = 0; at <= size && words.size() < MAX_WORDS;) {
        const auto* end = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
        const size_t length = end ? static_cast<size_t>(end - (data + at)) : size - at;
        words.emplace_back(reinterpret_cast<const char*>(data + at), length);
        at += length + 1;
    }
    const std::vector<std::string> given = words;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    const CommandLine line = ParseCommandLine(argc, argv.data());
    if (words != given) Finding("the words were changed");
    if (!SameLine(line, ParseCommandLine(argc, argv.data()))) Finding("two parses of the same words differ");
    if ((line.action == CommandLineAction::UsageError) != !line.error.empty())
        Finding("an error without a usage error, or a usage error without a reason");
    int last = 0;
    for (char* name : line.names) {
        int index = last + 1;
        while (index < argc && argv[static_cast<size_t>(index)] != name) ++index;
        if (index >= argc) Finding("a name that is not one of the words after the program's, in their order");
        last = index;
    }
    if (line.action == CommandLineAction::Show) {
        if (line.names.empty()) Finding("a show without a name");
        if (line.delayMs < SLIDE_INTERVAL_MIN_MS || line.delayMs > SLIDE_INTERVAL_MAX_MS) Finding("a delay -d may not set");
    }
    return 0;
}
