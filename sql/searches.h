// The two searches xFilter hands to the library: a key search of an index
// (key_search.cpp) and the scan loop of dbsubset (scan_search.cpp).  Each
// gives the numbers of the records that may match, in increasing order,
// and sets *searched false when none of the plan's terms could be put to
// the library (the caller then takes every record); false, with *error
// holding the library's messages, when the library failed.
#pragma once

#include <string>
#include <vector>

#include "plan.h"
#include "sql_operand.h"
#include "vtab.h"

namespace lg_sql {

bool key_search(LgVtab *vtab, const Plan &plan, sqlite3_value **argv, long count, std::vector<long> *index_count,
                std::vector<long> *records, bool *searched,
                std::string *error);
// An exact plan's search (exact_search.cpp): the records whose fields equal
// the values as SQLite compares them, none for a NULL or a value no record
// of the column can equal; *searched is always set true.
bool exact_search(LgVtab *vtab, const std::string &plan_text, const Plan &plan, sqlite3_value **argv, long count,
                  LgCursor *cursor, std::string *error);
// Whether best_index may mark the term omitted: an equality on a field of
// whole numbers (not a year-day, kept as a time in keys).
bool exact_column(const Column &column);
bool scan_search(LgVtab *vtab, const Plan &plan, sqlite3_value **argv, std::vector<long> *records, bool *searched,
                 std::string *error);

// The key pattern texts that search the constants of the terms: for each
// part of the key reached, a constant or a range "(LO)::(HI)" of two,
// written for the part's field type (a year-day as the epoch time of its
// day, as keys hold it).  Stops at the first part whose terms give
// nothing.  Exposed for the tests.
std::vector<std::string> search_pattern(const TableShape &shape, const Key &key, const std::vector<PlanTerm> &terms,
                                        const std::vector<Operand> &values);

}  // namespace lg_sql
