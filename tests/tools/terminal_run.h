// Runs lgdb on a pseudo-terminal of a chosen width, standard output or
// standard error (or both) on the terminal and the other into a file, for
// the tests of what lgdb does only for a person at a terminal.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace lgtest {

enum class OnTerminal { kBoth, kOutput, kErrors };

struct TerminalOutcome {
    int status = -1;
    std::string shown;  // what reached the terminal, its \r\n read back as \n
    std::string file;   // what went to the file: the stream not on the terminal
};

// The shell command line `command` (lgdb named as "$LGDB") run with PAGER
// empty (no pager), LINES and COLUMNS unset unless env sets them, on a
// terminal of 24 rows and `columns` columns (0: a terminal that tells no
// size).
TerminalOutcome shell_on_terminal(const std::string &command, OnTerminal which, unsigned short columns,
                                  const std::vector<std::pair<std::string, std::string>> &env = {});

}  // namespace lgtest
