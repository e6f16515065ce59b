// The aggregate rows of the function table: count, sum, maximum and
// minimum over every record of a table, or over the records that one
// record of a grouped table stands for through its bundle.  The two counts
// remember their last answer per thread, since count() is evaluated once
// per record of a subset or listing.
#include <algorithm>
#include <cmath>
#include <memory>

#include "expr/p_funct.h"
#include "expr/scan_program.h"
#include "p_resolve.h"
#include "p_host.h"
#include "storage/bus_guard.h"
#include "storage/record_check.h"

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

// The argument's values over a span, in record order.  Where the span is
// of a table kept in a file and the argument is one its scan program
// knows, the values are read in place a chunk at a time under one arming
// of the bus-error guard; every record the program cannot answer (and
// every record otherwise) goes through the evaluator, so each value,
// message and failure is the evaluator's own.
class SpanValues {
  public:
    SpanValues(const Span &span, Expression *a) : span_(span), a_(a) {
        if (span.end - span.start < kWorthCompiling || !a) return;
        if (a->type != dbREAL && a->type != dbTIME && a->type != dbINTEGER && a->type != dbYEARDAY) return;
        Dbptr table = span.over;
        table.record = table.field = dbALL;
        lg_resolve::Resolved t;
        if (lg_resolve::resolve(table, t) != dbTABLE_LEVEL || !t.relation || !t.table || !t.location ||
            t.relation->view || t.relation->size <= 0 || lg_storage::bus_guard_install() != 0)
            return;
        program_ = lg_expr::ScanProgram::compile(a, table);
        if (!program_) return;
        records_ = t.location;
        size_ = t.relation->size;
        mapped_ = lg_resolve::load_relaxed(t.table->count);
        recsep_ = lg_storage::record_checked(t.relation, t.table, 0) ? t.relation->recsep : 0;
    }

    // The value on record r, asked in increasing order; false when its
    // evaluation failed (counted in the enclosing evaluation).
    bool at(long r, double *v) {
        if (program_ && r < mapped_) {
            if (r < first_ || r >= first_ + kChunk) fill(r);
            if (known_[r - first_]) {
                *v = values_[r - first_];
                return true;
            }
        }
        return value_at(span_, r, a_, v);
    }

  private:
    // Spans shorter than this are evaluated record by record: making the
    // program would cost more than it saves (the bundles of most groups).
    static constexpr long kWorthCompiling = 64;
    static constexpr long kChunk = 512;

    // Reads records [from, from + kChunk) of the span as far as they go.
    void fill(long from) {
        first_ = from;
        std::fill(known_, known_ + kChunk, false);
        // A bus error (the file shrank) leaves the chunk untrusted, for
        // the evaluator to meet and report record by record.
        if (!read_chunk(from)) std::fill(known_, known_ + kChunk, false);
    }

    bool read_chunk(long from) {
        return lg_storage::run_guarded([&] {
            const long n = std::min(kChunk, std::min(span_.end, mapped_) - from);
            const bool real = a_->type == dbREAL || a_->type == dbTIME;
            for (long i = 0; i < n; i++) {
                const char *record = records_ + (from + i) * size_;
                if (recsep_ && record[size_ - 1] != recsep_) continue;  // the evaluator reports the damage
                lg_expr::ScanValue value;
                if (program_->value(record, &value) != lg_expr::ScanAnswer::yes) continue;
                values_[i] = real ? value.d : static_cast<double>(value.i);
                known_[i] = true;
            }
        });
    }

    const Span &span_;
    Expression *a_;
    std::unique_ptr<lg_expr::ScanProgram> program_;
    const char *records_ = nullptr;
    long size_ = 0, mapped_ = 0;
    char recsep_ = 0;
    long first_ = -1 - kChunk;
    double values_[kChunk];
    bool known_[kChunk];
};

double sum_over(const Span &span, Expression *a) {
    SpanValues values(span, a);
    double sum = 0.0, v = 0.0;
    for (long r = span.start; r < span.end; r++)
        if (values.at(r, &v)) sum += v;
    return sum;
}

// The running extreme starts at the first record's value (infinity when
// it fails); a later value replaces it unless the extreme is beyond it, so
// a NaN value replaces it.
double extreme_over(const Span &span, Expression *a, bool maximum) {
    SpanValues values(span, a);
    double best = 0.0, v = 0.0;
    if (!values.at(span.start, &best)) best = HUGE_VAL;
    for (long r = span.start + 1; r < span.end; r++) {
        if (!values.at(r, &v)) continue;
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
