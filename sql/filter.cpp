// xFilter: the table counted afresh by each statement (so that records
// other processes appended are seen), once for the cursor, whose later
// filters (an inner table of a join, once per outer row) keep that count
// and stat no file; then the records of the plan found: all of them, a
// stretch of record numbers, a key search or a scan.
#include <algorithm>
#include <cmath>

#include "searches.h"

namespace lg_sql {

namespace {

// The record numbers [*first, *end) the rowid terms allow, within the count.
void rowid_range(const Plan &plan, sqlite3_value **argv, long count, long *first, long *end) {
    double lo = 0, hi = static_cast<double>(count) - 1;
    for (size_t i = 0; i < plan.terms.size(); i++) {
        const int type = sqlite3_value_numeric_type(argv[i]);
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) continue;  // SQLite decides those alone
        const double v = sqlite3_value_double(argv[i]);
        switch (plan.terms[i].op) {
            case SQLITE_INDEX_CONSTRAINT_EQ:
                lo = std::max(lo, std::ceil(v));
                hi = std::min(hi, std::floor(v));
                break;
            case SQLITE_INDEX_CONSTRAINT_GT:
                lo = std::max(lo, std::floor(v) + 1);
                break;
            case SQLITE_INDEX_CONSTRAINT_GE:
                lo = std::max(lo, std::ceil(v));
                break;
            case SQLITE_INDEX_CONSTRAINT_LT:
                hi = std::min(hi, std::ceil(v) - 1);
                break;
            case SQLITE_INDEX_CONSTRAINT_LE:
                hi = std::min(hi, std::floor(v));
                break;
            default:
                break;
        }
    }
    *first = static_cast<long>(lo);
    *end = hi >= lo ? static_cast<long>(hi) + 1 : *first;
}

}  // namespace

int filter(sqlite3_vtab_cursor *base, int, const char *plan_text, int argc, sqlite3_value **argv) {
    auto *c = reinterpret_cast<LgCursor *>(base);
    LgVtab *vtab = c->vtab;
    // Parsed once for the run of filters (one per outer row) of a plan.
    if (!plan_text || c->plan_text != plan_text) {
        c->plan_text.clear();
        if (!Plan::parse(plan_text, &c->plan))
            return vtab_error(vtab, SQLITE_INTERNAL, "lg: a plan this module did not make");
        c->plan_text = plan_text;
    }
    const Plan &plan = c->plan;
    if (plan.terms.size() != static_cast<size_t>(argc))
        return vtab_error(vtab, SQLITE_INTERNAL, "lg: a plan this module did not make");
    if (c->counted < 0) c->counted = std::max(0L, static_cast<long>(dbquery(vtab->shape.table, dbRECORD_COUNT, nullptr)));
    const long count = c->counted;
    c->listed = false;
    c->records.clear();
    c->at = 0;
    c->row_of = -1;
    c->cell_row = -1;
    c->first = 0;
    c->end = count;
    bool searched = false;
    std::string error;
    bool ok = true;
    if (plan.kind == Plan::rowid) rowid_range(plan, argv, count, &c->first, &c->end);
    else if (plan.kind == Plan::search && plan.exact) {
        ok = exact_search(vtab, c->plan_text, plan, argv, count, c, &error);
        searched = true;
    } else if (plan.kind == Plan::search) ok = key_search(vtab, plan, argv, count, &c->index_count, &c->records, &searched, &error);
    else if (plan.kind == Plan::scan) ok = scan_search(vtab, plan, argv, &c->records, &searched, &error);
    if (!ok) {
        c->current = -1;
        return vtab_error(vtab, SQLITE_ERROR, error);
    }
    if (searched) {
        c->listed = true;
        // Records past the count were appended after it: left for the next look.
        while (!c->records.empty() && c->records.back() >= count) c->records.pop_back();
        c->current = c->records.empty() ? -1 : c->records[0];
    } else {
        c->current = c->first < c->end ? c->first : -1;
    }
    if (c->current >= 0) vtab->connection->visited++;
    return SQLITE_OK;
}

}  // namespace lg_sql
