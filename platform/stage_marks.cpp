// SPDX-License-Identifier: MIT
#include "platform/stage_marks.h"

#ifdef VISTREL_BENCH

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

// Appends timestamped lines to a file named by the environment; the first call opens it, later
// calls share the descriptor, and a failed open or write ends marking.
int markFile = -2;  // -2: not looked up yet, -1: no marks

}  // namespace

void MarkStage(const char* name) {
    if (markFile == -1) return;
    if (markFile == -2) {
        const char* path = std::getenv("VISTREL_STAGE_MARKS");
        // An unset or empty variable turns marks off; O_APPEND keeps what the file already holds.
        markFile = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
        if (markFile < 0) {
            markFile = -1;
            return;
        }
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // At most 40 name bytes, a space, 20 number characters, newline and terminator: 63 fit.
    char line[96];
    int n = std::snprintf(line, sizeof line, "%.40s %lld\n", name,
                          static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (n > 0 && write(markFile, line, static_cast<size_t>(n)) < 0) markFile = -1;
}

}  // namespace platform

#endif  // VISTREL_BENCH
