// The aggregate rows of the function table: count, sum, maximum and
// minimum over every record of a table, or over the records that one
// record of a grouped table stands for through its bundle.  The two counts
// remember their last answer per thread, since count() is evaluated once
// per record of a subset or listing.
#include <cmath>

#include "expr/p_funct.h"
#include "p_resolve.h"
#include "p_host.h"

namespace lg_funct {

namespace {

// The records an aggregate runs over: [start, end) of table `over`.
struct Span {
    Dbptr over;
    long start = 0, end = 0;
};

Span whole_table(Dbptr db) {
    Span span{db, 0, 0};
    long count = 0;
    if (dbquery(db, dbRECORD_COUNT, &count) >= 0 && count > 0) span.end = count;
    return span;
}

// The bundle of grouped record db; false, with the failure counted, when
// the record has none to read.
bool bundle_of(Dbptr db, const char *what, Span *span) {
    Dbptr bundle = dbinvalid();
    if (dbgetv(db, nullptr, "bundle", &bundle, nullptr) != 0) {
        elog_log(0, "%s: can't read the bundle of record #%ld\n", what, static_cast<long>(db.record));
        Db_ex_err++;
        return false;
    }
    span->over = bundle;
    dbget_range(bundle, &span->start, &span->end);
    return true;
}

// The argument evaluated on record r of the span.  Its evaluation keeps
// its own failure count; a failed record adds one to the enclosing one.
bool value_at(const Span &span, long r, Expression *a, double *v) {
    Dbptr at = span.over;
    at.field = dbALL;
    at.record = r;
    if (_dbex_eval(at, a, 0, v) == dbINVALID) {
        Db_ex_err++;
        return false;
    }
    return true;
}

double sum_over(const Span &span, Expression *a) {
    double sum = 0.0, v = 0.0;
    for (long r = span.start; r < span.end; r++)
        if (value_at(span, r, a, &v)) sum += v;
    return sum;
}

// The running extreme starts at the first record's value (infinity when
// it fails); a later value replaces it unless the extreme is beyond it, so
// a NaN value replaces it.
double extreme_over(const Span &span, Expression *a, bool maximum) {
    double best = 0.0, v = 0.0;
    if (!value_at(span, span.start, a, &best)) best = HUGE_VAL;
    for (long r = span.start + 1; r < span.end; r++) {
        if (!value_at(span, r, a, &v)) continue;
        if (maximum ? !(best > v) : !(best < v)) best = v;
    }
    return best;
}

// No records: the mark value, said why.  Grouping never makes an empty
// bundle, but one written by hand is answered as an empty table rather
// than by reading a record outside it.
double extreme_or_none(const Span &span, Expression *a, bool maximum) {
    if (span.end <= span.start) {
        elog_log(0, "%s", maximum ? "max() : *no input records*" : "min() : *no input records*");
        return -99999999.0;
    }
    return extreme_over(span, a, maximum);
}

double extreme_table(Dbptr db, Expression *a, bool maximum) { return extreme_or_none(whole_table(db), a, maximum); }

double extreme_group(Dbptr db, Expression *a, bool maximum) {
    Span span;
    if (!bundle_of(db, maximum ? "max()" : "min()", &span)) return HUGE_VAL;
    return extreme_or_none(span, a, maximum);
}

// The open table db's table id names now, or 0 before its first use.
const Table *table_of(Dbptr db) { return lg_resolve::table_at(lg_resolve::database_at(db.database), db.table); }

// What a remembered count was asked of: the table by id and by the serial
// of its relation, so that a view freed and its id (and memory) taken by
// another, or a database closed and another opened in its slot, is not
// answered from memory; and the table's count of records then.
struct Asked {
    int64_t database = 0, table = 0, record = 0;
    long serial = 0;  // 0 for a table not yet in use: matches nothing
    long records = 0;
    bool operator==(const Asked &) const = default;
};

Asked asked_of(Dbptr db, int64_t record) {
    const Table *open = table_of(db);
    if (!open || !open->rel) return {};
    return {db.database, db.table, record, open->rel->serial, open->count};
}

// The last answer of each count in this thread.
struct Remembered {
    Asked asked;
    long count = 0;
};
thread_local Remembered last_table_count;
thread_local Remembered last_group_count;

}  // namespace

// Asked again only when another table is asked, or when this one's record
// count in this process changed: records other processes append are not
// seen until then, since asking remaps the file.
long count_table(Dbptr db) {
    Remembered &last = last_table_count;
    const Asked now = asked_of(db, 0);
    if (now.serial && now == last.asked) return last.count;
    long count = 0;
    if (dbquery(db, dbRECORD_COUNT, &count) < 0) {  // dbquery registered why
        Db_ex_err++;
        return 0;
    }
    last = {asked_of(db, 0), count};
    return count;
}

// Asked again when another record is asked; a bundle rewritten in the
// same record is not seen until then.
long count_group(Dbptr db) {
    Remembered &last = last_group_count;
    const Asked now = asked_of(db, db.record);
    if (now.serial && now == last.asked) return last.count;
    Span span;
    if (!bundle_of(db, "count()", &span)) return 0;
    long count = span.end - span.start;
    last = {asked_of(db, db.record), count};
    return count;
}

double sum_table(Dbptr db, Expression *a) { return sum_over(whole_table(db), a); }

double sum_group(Dbptr db, Expression *a) {
    Span span;
    if (!bundle_of(db, "sum()", &span)) return 0.0;
    return sum_over(span, a);
}

double max_table(Dbptr db, Expression *a) { return extreme_table(db, a, true); }
double min_table(Dbptr db, Expression *a) { return extreme_table(db, a, false); }
double max_group(Dbptr db, Expression *a) { return extreme_group(db, a, true); }
double min_group(Dbptr db, Expression *a) { return extreme_group(db, a, false); }

}  // namespace lg_funct
