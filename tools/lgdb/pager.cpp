// The pager of lgdb show: standard output handed to $PAGER for a listing
// longer than the terminal.
#include "pager.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lgdb {

namespace {

// Whether a program of this name is found along PATH, as the shell would.
bool on_path(const std::string &name) {
    const char *path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

long terminal_lines() {
    if (!isatty(STDOUT_FILENO)) return 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0) return size.ws_row;
    if (const char *lines = std::getenv("LINES")) {
        const long n = std::strtol(lines, nullptr, 10);
        if (n > 0) return n;
    }
    return 24;
}

long terminal_columns() {
    if (!isatty(STDOUT_FILENO)) return 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    if (const char *columns = std::getenv("COLUMNS")) {
        const long n = std::strtol(columns, nullptr, 10);
        if (n > 0) return n;
    }
    return 80;
}

void Pager::start(long lines) {
    const long rows = terminal_lines();
    // The last row is the shell's prompt after the listing.
    if (pipe_ || rows == 0 || lines < rows) return;
    std::string command;
    if (const char *pager = std::getenv("PAGER")) {
        command = pager;
    } else if (on_path("less")) {
        command = "less -S";
    }
    if (command.find_first_not_of(" \t") == std::string::npos) return;
    std::fflush(stdout);
    FILE *pipe = popen(command.c_str(), "w");
    if (!pipe) return;
    saved_stdout_ = dup(STDOUT_FILENO);
    if (saved_stdout_ < 0 || dup2(fileno(pipe), STDOUT_FILENO) < 0) {
        if (saved_stdout_ >= 0) close(saved_stdout_);
        saved_stdout_ = -1;
        pclose(pipe);
        return;
    }
    // A reader who quits the pager early ends the listing: the writes that
    // follow fail instead of killing lgdb, and the rest is dropped.
    std::signal(SIGPIPE, SIG_IGN);
    pipe_ = pipe;
}

void Pager::finish() {
    if (!pipe_) return;
    std::fflush(stdout);
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
    saved_stdout_ = -1;
    // stdout's buffer may hold what a failed write left: cleared, not sent.
    std::clearerr(stdout);
    pclose(static_cast<FILE *>(pipe_));
    pipe_ = nullptr;
}

}  // namespace lgdb
