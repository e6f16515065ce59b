// The states a reader in another process may find a table in while a loop
// of changes (crunches, sorts in place) runs on it: the table after each
// change and, in a loop of crunches, each round's table with any of the
// records about to be marked read as the null record (marking stores one
// record in place).  A snapshot, less what appenders added, must be one
// of them whole: a count no state has, or a record of another state or of
// none where the state of that count has its own, is a fault.
#pragma once

#include <string>
#include <vector>

namespace crash {

struct ReaderStates {
    std::vector<std::vector<std::string>> states;
    std::string null;
    // The marking stride of a loop of crunches (crash_ops.h); 0: no marks.
    long stride = 0;
};

bool write_reader_states(const std::string &path, const ReaderStates &states);
bool read_reader_states(const std::string &path, ReaderStates *states, std::string *why);

// How a snapshot fits the states.
enum class Fit {
    whole,        // one of them
    half_marked,  // one of them but for records caught while marked: at a
                  // marking place, each byte the record's or the null
                  // record's (the mark's store in place, seen mid-copy)
    wrong_count,  // a count none has
    mixed_row,    // a count of one, with records that are not its own
};

// How the records of snapshot fit states; why, when they do not.
Fit fit_states(const std::vector<std::string> &snapshot, const ReaderStates &states, std::string *why);

}  // namespace crash
