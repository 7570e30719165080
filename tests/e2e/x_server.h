// SPDX-License-Identifier: MIT
// What the X server tests share: Xvfb started on a free display number of
// its own, and a child waited for with a limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace xtest {

// Waits for the process to end; its status (128 + the signal for one that
// was killed), or -1 after the limit, when it is killed.
inline int WaitFor(pid_t pid, std::chrono::steady_clock::duration limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int rc = 0;
        if (waitpid(pid, &rc, WNOHANG) == pid) return WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// The display number Xvfb -displayfd writes to fd, read up to its newline
// (it may come in more than one write); empty when none came in time.
inline std::string ReadDisplayNumber(int fd, std::chrono::steady_clock::duration patience) {
    std::string number;
    auto until = std::chrono::steady_clock::now() + patience;
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        char buffer[32];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    size_t end = number.find('\n');
    return end == std::string::npos ? std::string() : number.substr(0, end);
}

// Xvfb with one screen of the given geometry (e.g. "640x480x24"), under
// `timeout` for at most seconds, its output thrown away; the display's name
// (":N") and the pid of what was started, or an empty name.
inline std::string StartXvfb(const char* screen, int seconds, pid_t* server) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    *server = fork();
    if (*server == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        std::string fd = std::to_string(fds[1]);
        std::string limit = std::to_string(seconds);
        // -noreset: the server must not start over when its last client leaves.
        execlp("timeout", "timeout", limit.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen,
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number = ReadDisplayNumber(fds[0], std::chrono::seconds(30));
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

// openbox on $DISPLAY, under `timeout` for at most 600 s, waited for until
// it has taken the screen over; its pid, or 0.
inline pid_t StartOpenbox(const std::string& dir) {
    const std::string ready = dir + "/openbox-ready";
    unlink(ready.c_str());
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        const std::string startup = "touch " + ready;
        execlp("timeout", "timeout", "600", "openbox", "--sm-disable", "--startup", startup.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        if (access(ready.c_str(), F_OK) == 0) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return 0;
}

}  // namespace xtest
