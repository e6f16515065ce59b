// What the pieces of dbread_columns share: the plan of one column, made
// once by the calling thread (the field found, the way from a row of the
// relation read to the record that holds the value, the null text), and
// the reading of a range of rows into the caller's arrays, which any
// number of workers run at once over disjoint ranges.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "p_resolve.h"

namespace lg_views {

// One relation on the way from a row of the relation read to the record
// holding a column's value: the relation read first, then for a view each
// constituent reached through the pointer its row stores.  The records are
// those of the mapping (or a view's memory) as it was when the plan was
// made; nothing remaps them while the plan is in use.
struct ColumnLevel {
    const Relation *relation = nullptr;
    const Table *table = nullptr;
    const char *records = nullptr;  // record 0
    long size = 0;                  // record length
    long count = 0;                 // records present
    const char *null = nullptr;     // its null record; null when it has none
    long slot = -1;                 // where a row keeps the next level's pointer; -1 at the last level
    char recsep = 0;                // checked at the end of each record of a file when nonzero
};

// The level of relation, resolved as any reader resolves it (its table
// opened and mapped on first use); false after registering why.  The
// scan of a view's rows (scan_loop.h) reaches its base records so too.
bool plan_level(Database *database, const Relation *relation, ColumnLevel *level);

// One column: what the caller asked for and where each value lies.
struct ColumnPlan {
    const char *name = nullptr;      // the caller's field name, for messages
    std::vector<ColumnLevel> levels;  // at least one; the last holds the field
    long disp = 0;                   // the field's offset in a record of the last level
    long width = 0;                  // its width
    int type = 0;                    // its type
    int kind = 0;                    // the values' C type: dbINTEGER (long), dbREAL (double) or dbSTRING
    std::string null_text;           // the null record's text of the field, blanks at both ends left out
    char *values = nullptr;          // the caller's array
    long value_size = 0;             // bytes per value
    unsigned char *nulls = nullptr;  // the caller's flags, or null
};

// Why a row could not be read, found by a worker and reported by the
// calling thread (workers register nothing).
struct ColumnFailure {
    enum Kind { none, unread, shrunk, broken, missing } kind = none;
    long row = 0;        // the record of the relation read
    size_t column = 0;
    size_t level = 0;    // the level whose record failed
    long record = 0;     // that record
    char last = 0;       // broken: the byte where the separator belongs
    int error = 0;       // errno where it was met, which the messages that tell the system error show
};

// The plan of the column named `field`, read as kind into values (size
// bytes each) and nulls, over the rows of the relation `read` resolved to;
// false, after registering why, when the field is unknown, of a type with
// no text value, of another kind, or size is too small.  values is not
// looked at.
bool plan_column(Dbptr db, const lg_resolve::Resolved &read, const char *field, int kind, long size,
                 void *values, unsigned char *nulls, ColumnPlan *plan);

// Reads rows [from, to) of every column into its arrays (value i of a
// column is row first + i's), in chunks, each column's values of a chunk
// under one guarded stretch.  true; or false with *failure the first row
// of the range, and of that row the first column, that could not be read,
// as a loop of dbgetv over the rows would meet it.  Between chunks it
// stops, leaving the rest unread and answering true, once *first_failure
// (the least row another range has failed at) lies before the chunk.
bool read_rows(const std::vector<ColumnPlan> &columns, long first, long from, long to,
               const std::atomic<long> &first_failure, ColumnFailure *failure);

// Registers the failure: the messages dbgetv registers for the same
// record where it has one, naming the record.  dbINVALID.
int report_column_failure(const std::vector<ColumnPlan> &columns, const Database *database,
                          const ColumnFailure &failure);

}  // namespace lg_views
