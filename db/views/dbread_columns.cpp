// dbread_columns: fields of a range of records of a table or view read
// into the caller's arrays, by worker threads over disjoint ranges of
// rows, the records read in place from the mapping.  A row that can't be
// read fails the whole call; the first such row is the one reported.
#include <sched.h>

#include <atomic>
#include <climits>
#include <vector>

#include "storage/bus_guard.h"
#include "views/column_reads.h"
#include "views/p_views.h"
#include "views/run_workers.h"

namespace {

// Rows below which a range is not worth a thread of its own: reading a
// row's few fields costs tens of nanoseconds, starting a thread tens of
// microseconds.
constexpr long kLeastRowsPerWorker = 16384;

// One worker's range; the calling thread owns it.
struct ColumnWorker {
    const std::vector<lg_views::ColumnPlan> *columns = nullptr;
    long first = 0;  // the row of value 0
    long from = 0, to = 0;
    std::atomic<long> *first_failure = nullptr;
    lg_views::ColumnFailure failure;
    bool failed = false;
    // Set last: the worker no longer touches anything of the call's.
    std::atomic<bool> done{false};
    pthread_t thread{};
};

void *column_worker(void *p) {
    auto *w = static_cast<ColumnWorker *>(p);
    if (!lg_views::read_rows(*w->columns, w->first, w->from, w->to, *w->first_failure, &w->failure)) {
        w->failed = true;
        long seen = w->first_failure->load(std::memory_order_relaxed);
        while (w->failure.row < seen &&
               !w->first_failure->compare_exchange_weak(seen, w->failure.row, std::memory_order_relaxed)) {
        }
    }
    w->done.store(true, std::memory_order_release);
    return nullptr;
}

}  // namespace

extern "C" {

int dbread_columns(Dbptr db, long first, long count, long ncolumns, Dbcolumn *columns) {
    db.field = db.record = dbALL;
    lg_resolve::Resolved read;
    const int level = lg_resolve::resolve(db, read);
    if (level == dbINVALID) return dbINVALID;
    if (level != dbTABLE_LEVEL) {
        elog_log(0, "dbread_columns: the pointer (%ld %ld) names no table or view", db.database, db.table);
        return dbINVALID;
    }
    if (ncolumns < 0 || (ncolumns > 0 && !columns)) {
        elog_log(0, "dbread_columns: %ld columns%s", ncolumns, ncolumns < 0 ? "" : " and no array of them");
        return dbINVALID;
    }
    const long n = read.table && read.location ? lg_resolve::load_relaxed(read.table->count) : 0;
    if (first < 0 || count < 0 || first > n || count > n - first) {
        elog_log(0, "dbread_columns: %ld records from record #%ld are not all in %s, which holds %ld", count, first,
                 read.relation->name, n);
        return dbINVALID;
    }
    if (lg_storage::bus_guard_install() != 0) return dbINVALID;
    std::vector<lg_views::ColumnPlan> plans(static_cast<size_t>(ncolumns));
    for (long k = 0; k < ncolumns; k++) {
        const Dbcolumn &c = columns[k];
        if (!c.field) {
            elog_log(0, "dbread_columns: column %ld names no field", k);
            return dbINVALID;
        }
        if (!lg_views::plan_column(db, read, c.field, c.type, c.size, c.values, c.nulls,
                                   &plans[static_cast<size_t>(k)]))
            return dbINVALID;
        if (!c.values && count > 0) {
            elog_log(0, "dbread_columns: field %s of %s has no array for its values", c.field, read.relation->name);
            return dbINVALID;
        }
    }
    if (count == 0 || ncolumns == 0) return 0;

    std::atomic<long> first_failure{LONG_MAX};
    const lg_views::WorkerSplit split = lg_views::split_records(count, lg_views::max_workers(), kLeastRowsPerWorker);
    std::vector<ColumnWorker> workers(static_cast<size_t>(split.nthreads));
    for (long i = 0; i < split.nthreads; i++) {
        ColumnWorker &w = workers[static_cast<size_t>(i)];
        w.columns = &plans;
        w.first = first;
        w.from = first + split.start(i);
        w.to = first + split.end(i, count);
        w.first_failure = &first_failure;
    }
    if (workers.size() == 1) {
        column_worker(&workers[0]);
    } else if (!lg_views::run_workers(workers, column_worker, "dbread_columns", "reading columns")) {
        // A worker that could not be waited for writes into the caller's
        // arrays until it is done: the call returns only after that.
        for (ColumnWorker &w : workers)
            while (!w.done.load(std::memory_order_acquire)) sched_yield();
        return dbINVALID;
    }
    for (ColumnWorker &w : workers)
        if (w.failed) return lg_views::report_column_failure(plans, read.database, w.failure);
    return 0;
}

}  // extern "C"
