// lgdb of this build run on a database for the tests of its SQL commands:
// standard input from a text (never the test's own terminal), what it
// printed on each stream and how it ended.
#pragma once

#include <string>
#include <vector>

namespace sqltest {

struct Run {
    int status = -1;  // exit status; 128 + the signal that ended it
    std::string out, err;
};

Run lgdb(const std::vector<std::string> &args, const std::string &input = "");

// The lines of text, without their newlines.
std::vector<std::string> lines(const std::string &text);

}  // namespace sqltest
