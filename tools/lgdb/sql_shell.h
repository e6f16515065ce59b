// lgdb sql without a query: statements and dot-commands read line by line,
// from a terminal with line editing, history and prompts, or from a pipe
// or a file as a script.
#pragma once

#include <cstdio>
#include <string>

#include "sql_session.h"

namespace lgdb {

// What the dot-commands change.
struct ShellState {
    SqlOutput output;
    bool timer = false;
};

// Reads statements and dot-commands from a terminal until .quit or the
// end of input, showing errors and going on: kOk.
int run_interactive(const SqlSession &session, ShellState &state);

// Runs the statements and dot-commands read from in, without prompts,
// stopping at the first error (its line number and message on standard
// error): kOk or kBadData.
int run_script(const SqlSession &session, ShellState &state, FILE *in);

}  // namespace lgdb
