// What the harnesses do after a driven change died (or ended): the next
// writer takes the locks of the change's tables, a fresh process reads
// every table, and the reading is checked against the states the change
// may leave and the appends other processes were told had succeeded.
#pragma once

#include <string>
#include <vector>

#include "crash_check.h"
#include "crash_ops.h"

namespace crash {

// Runs the next writer on op's tables in dir, then a snapshot of every
// table; its parsed tables, or false with why.  output names the files
// the driver's output goes to.
bool recover_and_read(const std::string &driver, const Operation &op, const std::string &dir,
                      const std::string &output, Tables *tables, std::string *why);
// A snapshot of every table of dir without a next writer first.
bool read_tables(const std::string &driver, const std::string &dir, const std::string &output, Tables *tables,
                 std::string *why);

// The state of op's tables in tables, as compared.
State compared_state(const Operation &op, const Tables &tables);

// Every fault of what the change left in dir, read as tables: unsound
// table files, appends not as acknowledged, tables in none of states
// (the index of the one seen in *seen, -1 when none), names left behind.
// One line each; none when all is well.
std::vector<std::string> outcome_problems(const Operation &op, const std::string &dir, const Tables &tables,
                                          const std::vector<State> &states, const std::vector<Ack> &acks,
                                          int *seen);

}  // namespace crash
