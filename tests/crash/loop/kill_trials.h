// The random loop's kills: one change at a time killed with SIGKILL from
// outside at a random instant of its run, beside appenders in other
// processes, each trial from the same start in a directory of its own.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "crash_ops.h"
#include "loop_support.h"

namespace crash {

struct KillFigures {
    std::string op;
    double seconds = 0;  // a whole run's (the median of a few), with the appenders
    long trials = 0;
    long landed = 0;    // killed while running
    long finished = 0;  // ended before the kill
    long refused = 0;   // of those, ended with an error (another process held a lock)
    long bad = 0;       // trials with a fault
    long unkilled = 0, unkilled_bad = 0;  // runs not killed (timing the kills), and those with a fault
    long before = 0, between = 0, after = 0;  // the states seen
    long acked = 0;     // acknowledged appends checked
    std::vector<std::string> faults;  // the first few
};

KillFigures kill_loop(const LoopOptions &options, const Operation &op, std::mt19937_64 &random);

}  // namespace crash
