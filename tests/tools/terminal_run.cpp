// lgdb on a pseudo-terminal (see terminal_run.h).
#include "terminal_run.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "temp_dir.h"

namespace lgtest {

TerminalOutcome shell_on_terminal(const std::string &command, OnTerminal which, unsigned short columns,
                                  const std::vector<std::pair<std::string, std::string>> &env) {
    const TempDir dir;
    const std::string file = dir.file("stream");
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    int master = -1;
    // The child starts with its standard input, output and errors all on the new terminal; the
    // parent holds the master end, where everything written to that terminal can be read.
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        setenv("PAGER", "", 1);
        setenv("LGDB", LG_TEST_LGDB, 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        // Applied last, so that a test can override PAGER and LGDB or set LINES and COLUMNS again.
        for (const auto &[name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        if (which != OnTerminal::kBoth) {
            const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // `which` names the stream that stays on the terminal, so the other one is moved:
            // kOutput sends descriptor 2 to the file, kErrors descriptor 1.
            dup2(fd, which == OnTerminal::kOutput ? 2 : 1);
            close(fd);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        // Reached only when the shell could not be started. _exit leaves out the exit handlers and
        // stdio buffers copied from the test process, which must not run or be flushed twice.
        _exit(127);
    }
    TerminalOutcome run;
    if (pid < 0) return run;
    std::string raw;
    char buf[4096];
    // The output is drained before waitpid: a child that filled the terminal's buffer with nobody
    // reading would block and never exit.
    for (;;) {
        const ssize_t got = read(master, buf, sizeof buf);
        if (got > 0)
            raw.append(buf, static_cast<size_t>(got));
        else if (!(got < 0 && errno == EINTR))
            break;  // EIO once the terminal's last writer has closed it
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // A command ended by SIGTERM (15) gives 143, as a shell would report it.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    for (size_t i = 0; i < raw.size(); i++) {
        // The terminal turns each newline written into \r\n. Only a \r directly before \n is
        // dropped; a lone one, as used to redraw a line, stays visible to the test.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        run.shown += raw[i];
    }
    // Read after the wait, once the shell has finished writing to it.
    if (which != OnTerminal::kBoth) run.file = read_file(file);
    return run;
}

}  // namespace lgtest
