// A plan chosen by xBestIndex and carried to xFilter in the index text: how
// the records are found and which constraint each argument of xFilter is.
#pragma once

#include <string>
#include <vector>

namespace lg_sql {

struct PlanTerm {
    int column = -1;  // -1 for the rowid
    int op = 0;       // SQLITE_INDEX_CONSTRAINT_EQ, GT, LE, LT or GE
};

struct Plan {
    enum Kind : char {
        full = 'F',    // every record, in order
        rowid = 'R',   // the records whose numbers the rowid constraints allow
        search = 'K',  // a search of the index on key number `key`
        scan = 'S',    // the scan loop of dbsubset over an expression of the terms
    };
    Kind kind = full;
    int key = -1;
    // A key search whose records are exactly those the terms allow, every
    // term omitted from SQLite's own test ("K1:3/2=" in the text).
    bool exact = false;
    std::vector<PlanTerm> terms;  // in the order of xFilter's arguments

    // "K2:3/2,4/32" (an exact one "K1:3/2=") and back; false for a text no plan wrote.
    std::string text() const;
    static bool parse(const char *text, Plan *out);
};

}  // namespace lg_sql
