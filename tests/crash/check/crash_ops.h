// The changes the crash tests drive, named once for the driver that makes
// them and for the harnesses that check what a killed one left.  A trial
// directory holds the databases the changes work on: demo (made by the
// generator), dst (what copy appends to), new (what unjoin overwrites) and
// the saved views view.a and view.b that unjoin reads.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace crash {

// How a change shows between its state before and its state after.
enum class Shape {
    // One change: the tables read as before or as after, nothing between.
    whole,
    // A run of appends, each a change of its own: before, plus the first
    // j of the records appended, for any j.
    prefixes,
};

struct Operation {
    std::string name;
    Shape shape;
    // DATABASE.TABLE of every table the change may touch.
    std::vector<std::string> tables;
    // The table that concurrent appenders add to in the random loop.
    std::string appended;
    // Whether an append made before the change may be gone after it (a
    // truncation or an overwrite removes it on purpose).
    bool removes_appends;
    // Whether the run takes half the first table's record count as its
    // argument (the record to delete, the records to keep).
    bool takes_half;
    // Tables of which the change stamps the load date of the records it
    // writes with its own clock: the load date is left out when their
    // records are compared, since no two runs stamp the same.
    std::vector<std::string> stamped;
    // Whether the change can run under nfs locking (renumbering refuses a
    // database that names an id server, which nfs locking needs).
    bool under_nfs;
};

// Every database of a trial directory.
const std::vector<std::string> &databases();

// The descriptor of every database of a trial: parameter-file form, with
// locking mode locks ("local" or "nfs"; nfs names an id server that is
// never asked, since no change here draws an id).
std::string descriptor(const std::string &locks);

// The records a sweep's crunch marks first: every third, from the first.
constexpr long kSweepStride = 3;
// The records each round of the readers' loop of crunches marks: every
// twentieth of those not appended by another process (sixty rounds leave
// a twentieth of the table).
constexpr long kLoopStride = 20;
constexpr bool marked_at(long position, long stride) { return position % stride == 0; }

// The auth field of a record an appender adds starts with this.
constexpr const char *kAppendTag = "ap";

// Every operation, in the order the tests run them.
const std::vector<Operation> &operations();
// The operation named name; the process ends when there is none.
const Operation &operation(const std::string &name);

}  // namespace crash
