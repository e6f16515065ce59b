// What a killed change may leave, checked the same way by the deterministic
// sweep and by the random loop: the tables as a fresh process reads them
// through the library (a snapshot, written by the driver), their files,
// the states the change may leave them in, the appends other processes
// were told had succeeded, and the names left in the trial directory.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "crash_ops.h"

namespace crash {

// Where a field lies in its table's records.
struct Place {
    long offset = -1, width = 0;
};

// One table of a snapshot: every record as the library reads it, with the
// table's file and record size (its newline included), its null record,
// and where its fields lie.
struct Table {
    std::string path;
    long size = 0;
    std::string null;
    std::map<std::string, Place> fields;
    std::vector<std::string> records;
};

// DATABASE.TABLE to its table, for every table of the databases read.
using Tables = std::map<std::string, Table>;

// The records of the tables a change may touch: what is compared.
using State = std::map<std::string, std::vector<std::string>>;

// The text of the snapshot of tables (what the driver's snapshot mode
// prints), and its reading back; false with why.
std::string snapshot_text(const Tables &tables);
bool parse_snapshot(const std::string &text, Tables *tables, std::string *why);

// The faults of the table files themselves, read raw: a length that is no
// whole number of records, a record that does not end in its newline, a
// zero byte.  One line for each; none when all are sound.
std::vector<std::string> file_problems(const Tables &tables);

// The records of names in tables (an absent table has none), the load
// date masked in the tables named in stamped.
State state_of(const Tables &tables, const std::vector<std::string> &names,
               const std::vector<std::string> &stamped = {});

// The states a change of shape may leave, from its state before and its
// state after: the two of them for a whole change, every prefix of the
// appends for a run of appends (then only one table may differ, and after
// must extend before).  Empty, with why, when the two do not fit the shape.
std::vector<State> possible_states(Shape shape, const State &before, const State &after, std::string *why);

// The index in states of the one seen, or -1.
int state_index(const State &seen, const std::vector<State> &states);
// Why seen is none of states, for a failure message: for each table that
// differs, its count against the states' and the first record that
// differs from the nearest state.
std::string mismatch(const State &seen, const std::vector<State> &states);

// The text of field of record, blanks trimmed ("" when the table has no
// such field).
std::string field_text(const Table &table, const std::string &record, const std::string &field);
// Whether record is tagged as an appender's (its auth starts kAppendTag).
bool is_appended(const Table &table, const std::string &record);
// Whether record has the form an appender gives it: the null record but
// for time, auth and the load date.
bool appended_form(const Table &table, const std::string &record);

// An append another process was told had succeeded: its tag, the record
// number it was given and the record itself.
struct Ack {
    std::string tag;
    long number = -1;
    std::string record;
};
// The whole lines of an appender's acknowledgement file ("TAG NUMBER
// RECORD", the record without its newline).
std::vector<Ack> read_acks(const std::string &path);
std::string ack_line(const Ack &ack);

// Takes out of seen[name] the records appenders added and checks them
// against their acknowledgements: none twice, each acknowledged one there
// as acknowledged, any other one of the appenders' form.  When the change
// may remove appends made before it (may_be_gone), an appender's
// acknowledged records still there must be its last ones: the change
// removes what was there before it, never a later append.  One line for
// each fault.
std::vector<std::string> take_out_appends(State &seen, const std::string &name, const Table &table,
                                          const std::vector<Ack> &acks, bool may_be_gone);

// The names in directory dir that are no descriptor, table file or lock
// file of the trial's databases, nor one of its saved views: what a
// change left behind.
std::vector<std::string> debris(const std::string &dir);

}  // namespace crash
