// The module's virtual table and cursor, and what they share with the
// connection: the count of records handed to SQLite (lg_visited).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "module_args.h"
#include "plan.h"
#include "sqlite_api.h"
#include "table_shape.h"

namespace lg_sql {

// One per connection the module is registered on.
struct Connection {
    long long visited = 0;  // records the cursors have handed to SQLite
};

struct LgVtab {
    sqlite3_vtab base{};  // first: SQLite sees this
    Connection *connection = nullptr;
    ModuleArgs args;
    Dbptr database{};
    TableShape shape;
    // Per key of shape: whether this table has searched it, so that its
    // index is in the library's memory.
    std::vector<bool> key_searched;
};

// What an exact key search keeps from one xFilter to the next (an inner
// table of a join is searched once per outer row): the patterns and the
// dbmatches hook holding the compiled key, the index and its jig, so that a
// lookup writes its values into the table's scratch record and searches.
struct KeyLookup {
    std::string plan;  // the plan text it was made for
    Tbl *kpattern = nullptr, *tpattern = nullptr;
    Hook *hook = nullptr;
    // The index says its keys are unique and the search is shorter than
    // them: dbmatches would stop at the first entry.
    bool stops_short = false;
    std::vector<long> values;  // the lookup's whole numbers, one per term
    // Per term: whether its column has a null value, and that value.
    std::vector<std::pair<bool, long long>> nulls;
    void reset();
    ~KeyLookup() { reset(); }
};

struct LgCursor {
    sqlite3_vtab_cursor base{};  // first
    LgVtab *vtab = nullptr;
    // The records to hand over: records[at...] when listed, else the
    // numbers first..end - 1.
    bool listed = false;
    std::vector<long> records;
    long first = 0, end = 0;
    size_t at = 0;
    long current = -1;
    // The count taken by the first search of this cursor: a cursor lives
    // for one run of one statement, and an inner table of a join is
    // searched once per outer row, each needing no count of its own.
    long counted = -1;
    // Per key: the count its index was last brought up to, by this cursor.
    std::vector<long> index_count;
    KeyLookup lookup;
    // The cells asked of the current record (cell_row) and of the one
    // before: a row of few cells copies each field alone, a row of many
    // the whole record once (row, copied for row_of).
    long cell_row = -1;
    int cells = 0, cells_before = 0;
    std::string row;
    long row_of = -1;
    // The plan of the last filter, parsed, and its text.
    std::string plan_text;
    Plan plan;
};

// Sets the table's error message (sqlite3_mprintf'ed) and returns code.
int vtab_error(LgVtab *vtab, int code, const std::string &message);

// The planner and the search (best_index.cpp, filter.cpp), the cells
// (cell_value.cpp) and the writes (writes.cpp).
int best_index(sqlite3_vtab *vtab, sqlite3_index_info *info);
int filter(sqlite3_vtab_cursor *cursor, int plan_number, const char *plan_text, int argc, sqlite3_value **argv);
int column_value(sqlite3_vtab_cursor *cursor, sqlite3_context *context, int column);
int update(sqlite3_vtab *vtab, int argc, sqlite3_value **argv, sqlite3_int64 *rowid);

// The module's table of methods.
const sqlite3_module *lg_module();

}  // namespace lg_sql
