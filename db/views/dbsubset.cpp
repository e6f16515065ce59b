// dbsubset: the records of a table or view for which an expression is
// true, evaluated by worker threads over disjoint ranges of records and
// merged in record order.  One failed evaluation fails the whole subset.
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "p_host.h"
#include "views/p_views.h"
#include "views/row_chunks.h"
#include "views/run_workers.h"
#include "views/scan_loop.h"

namespace {

// One worker's share of a subset; the calling thread owns it.
struct Subset_args {
    const lg_views::ScanPlan *plan = nullptr;
    const char *expr_str = nullptr;
    lg_views::RowChunks rows;  // the rows kept, in order
    long start = 0, nlast = 0;
    int error = 0;
    bool cut_off = false;  // the deadline passed
    bool view = false;     // rows are stored pointers
    pthread_t thread{};
};

// All that the workers of one subset are handed, in one block, so that it
// can be kept whole when one of them can't be waited for.
struct SubsetRun {
    std::unique_ptr<Expression, int (*)(Expression *)> expr{nullptr, dbex_free};
    std::string text;  // the expression, for the workers' messages
    lg_views::ScanPlan plan;
    std::vector<Subset_args> workers;
};

void *dbsubset_thread(void *p) {
    auto *args = static_cast<Subset_args *>(p);
    std::vector<long> kept;
    long failed = 0;
    const int status = lg_views::scan_records(*args->plan, args->start, args->nlast, &kept, &failed);
    if (status == lg_views::kScanCutOff) {
        args->cut_off = true;
        args->error = 1;
    } else if (status != 0) {
        elog_log(0, "failed evaluating '%s' at record #%ld", args->expr_str, failed);
        args->error = 1;
    }
    const lg_views::ScanPlan &plan = *args->plan;
    Dbptr at = plan.db;
    for (long r : kept) {
        // A view's row read where the plan found it, as dbref would reach it.
        if (plan.rows) {
            args->rows.add(plan.records + r * plan.size);
            continue;
        }
        at.record = r;
        args->rows.add(args->view ? dbref(&at) : &at);
    }
    return nullptr;
}

}  // namespace

extern "C" {

Dbptr dbsubset(Dbptr db, char *s, char *name) {
    Expression *expr = nullptr;
    if (dbex_compile(db, s, &expr, dbBOOLEAN) < 0) {
        dbex_free(expr);
        return dbinvalid();
    }
    auto run = std::make_unique<SubsetRun>();
    run->expr.reset(expr);
    run->text = s ? s : "";
    long n = 0;
    if (!lg_views::record_count(db, &n)) return dbinvalid();
    db.field = db.record = dbALL;
    long row_bytes = 0;
    Dbptr view = lg_views::view_over(db, name, &row_bytes);
    if (view.table < 0) return dbinvalid();
    const bool is_view = lg_views::is_view(db);
    run->plan = lg_views::plan_scan(db, expr);

    const lg_views::WorkerSplit split = lg_views::split_records(n, lg_views::max_workers());
    run->workers.resize(static_cast<size_t>(split.nthreads));
    for (long i = 0; i < split.nthreads; i++) {
        Subset_args &a = run->workers[static_cast<size_t>(i)];
        a.plan = &run->plan;
        a.expr_str = run->text.c_str();
        a.start = split.start(i);
        a.nlast = split.end(i, n);
        a.view = is_view;
        a.rows = lg_views::RowChunks(static_cast<size_t>(row_bytes));
    }
    if (!lg_views::run_workers(run->workers, dbsubset_thread, "dbsubset", "subset")) {
        // A worker that could not be waited for may still be scanning with
        // the plan and the expression and writing its rows and flag: none
        // of it is read or freed, but kept for good.  The view goes; no
        // worker reaches it.
        lg_views::keep_for_good(std::move(run));
        dbfree(view);
        return dbinvalid();
    }
    long errors = 0;
    bool cut_off = false;
    std::vector<lg_views::RowChunks *> rows;
    for (Subset_args &a : run->workers) {
        errors += a.error;
        cut_off = cut_off || a.cut_off;
        rows.push_back(&a.rows);
    }
    // Once, however many workers gave up.
    if (cut_off) elog_log(0, "dbsubset '%s' cut off: its deadline (dbDEADLINE) passed", run->text.c_str());
    const int appended = errors ? 0 : lg_views::append_rows(view, rows, "dbadd2subset requires db pointer to a view\n");
    run.reset();
    if (errors || appended != 0) {
        dbfree(view);
        return dbinvalid();
    }
    std::unique_ptr<char, void (*)(void *)> text(strconcat("dbsubset ", s ? s : "", nullptr), std::free);
    dbadd2creation(db, view, text.get());
    return view;
}

}  // extern "C"
