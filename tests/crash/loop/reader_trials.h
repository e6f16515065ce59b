// The random loop's readers: a loop of crunches or of sorts in place runs
// on a table while appenders add to it and readers in other processes
// read it whole again and again, through a database kept open (counting
// the table before each pass) and through one opened anew for each pass
// (as lgdb count and lgdb show do).  No read may show a count no state
// has, a record mixed from two states, or a zero byte; after the loop
// every acknowledged append is there.
#pragma once

#include <string>
#include <vector>

#include "loop_support.h"

namespace crash {

struct ReaderFigures {
    std::string op, locks;
    long rounds = 0;
    long reads = 0, wrong_counts = 0, mixed_rows = 0, zero_bytes = 0;
    // Reads whose only fault is a record caught while dbmark stored the
    // null record over it in place (reader_states.h): no fault of the
    // crunch, counted apart.
    long half_marked = 0;
    long acked = 0;
    long bad = 0;  // faults of the loop itself or of what it left
    std::vector<std::string> faults;
};

ReaderFigures reader_loop(const LoopOptions &options, const std::string &op, const std::string &locks);

}  // namespace crash
