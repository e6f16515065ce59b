// Runs a program of the build (lgdb, lggen) as a child process and keeps
// what it printed and how it ended, for the tests of the commands.
#pragma once

#include <string>
#include <vector>

namespace lgtest {

struct Outcome {
    int status = -1;  // exit status; 128 + the signal when a signal ended it
    std::string out, err;
};

// Runs program with args (argv[0] is program), waits and returns the
// result; the environment is the test's own.
Outcome run_program(const std::string &program, const std::vector<std::string> &args);

// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string &text);
// The words of a line, split at runs of blanks.
std::vector<std::string> words_of(const std::string &line);

}  // namespace lgtest
