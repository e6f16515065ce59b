// dbsort: a view of a table's records in the order of an index on the
// sort keys, reversed on request, and with one record per key value when
// asked for unique keys; the rows of a long index made by workers over
// ranges of it.
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "keys/key_workers.h"
#include "keys/p_sort.h"
#include "p_host.h"
#include "views/deadline.h"
#include "views/p_views.h"
#include "views/run_workers.h"

namespace {

// Whether two entries hold one value of the keys asked for: the index may
// serve a longer pattern than those keys, and a range's envelope slot is
// no part of its value.
bool same_key(const Dbjig *jig, long nkeys, const char *a, const char *b) {
    for (long i = 0; i < nkeys && i < maxtbl(jig->key_element); i++) {
        const Dbkey_element *e = lg_keys::element(jig, i);
        if (e->type == lg_keys::kString) {
            if (lg_keys::compare_text(a + e->disp, b + e->disp, e->size) != 0) return false;
            continue;
        }
        const size_t bytes = lg_keys::is_range(e->type) ? 16 : 8;
        if (std::memcmp(a + e->disp, b + e->disp, bytes) != 0) return false;
    }
    return true;
}

// One worker's share: the rows of steps [from, to) of the walk over the
// index, each step's entry kept unless unique and it holds the key value
// of the step before.  That is the value of the last entry kept, since
// every entry skipped since held it too.
struct RowsWorker {
    const Dbindex *index = nullptr;
    Dbptr db{};
    long nkeys = 0;
    bool reverse = false, unique = false, is_view = false;
    long from = 0, to = 0;
    Tbl *rows = nullptr;
    pthread_t thread{};
};

void *rows_worker(void *p) {
    auto *w = static_cast<RowsWorker *>(p);
    const long n = maxtbl(w->index->index);
    const long entry_size = w->index->index->size;
    const char *entries = w->index->index->data;
    auto entry_at = [&](long step) { return entries + (w->reverse ? n - 1 - step : step) * entry_size; };
    for (long step = w->from; step < w->to; step++) {
        const char *entry = entry_at(step);
        if (w->unique && step > 0 && same_key(w->index->index_jig, w->nkeys, entry_at(step - 1), entry)) continue;
        Dbptr at = w->db;
        at.record = lg_keys::key_long(entry, 0);
        settbl(w->rows, -1, w->is_view ? dbref(&at) : &at);
    }
    return nullptr;
}

// All that the workers are handed, kept whole when one of them can't be
// waited for.
struct RowsRun {
    std::vector<RowsWorker> workers;
    ~RowsRun() {
        for (RowsWorker &w : workers) freetbl(w.rows, nullptr);
    }
};

}  // namespace

extern "C" {

Dbptr dbsort(Dbptr db, Tbl *tbl, int flag, char *name) {
    const bool reverse = flag & dbSORT_REVERSE, unique = flag & dbSORT_UNIQUE;
    db.field = db.record = dbALL;
    // The keys are made under the thread's deadline; their sort, once
    // begun, runs to its end.
    Dbindex *index = nullptr;
    bool cut_off = false;
    if (lg_keys::get_index(db, tbl, &index, lg_views::thread_deadline(), &cut_off) < 0 || !index) {
        if (cut_off) lg_views::register_cut_off("dbsort", lg_views::table_name(db).c_str());
        return dbinvalid();
    }
    long row_bytes = 0;
    Dbptr view = lg_views::view_over(db, name, &row_bytes);
    if (view.table < 0) return dbinvalid();
    // The rows of ranges of the walk, made by workers (one range alone on
    // this thread) and appended in order.
    const long n = maxtbl(index->index);
    auto run = std::make_unique<RowsRun>();
    const lg_views::WorkerSplit split =
        lg_views::split_records(n, lg_views::max_workers(), lg_keys::key_work_sizes.least_rows);
    for (long i = 0; i < split.nthreads && (i == 0 || split.start(i) < n); i++) {
        RowsWorker w;
        w.index = index;
        w.db = db;
        w.nkeys = maxtbl(tbl);
        w.reverse = reverse;
        w.unique = unique;
        w.is_view = lg_views::is_view(db);
        w.from = split.start(i);
        w.to = split.end(i, n);
        const long room = w.to - w.from;
        w.rows = inittbl(nullptr, room > 0 ? room : 1, 1, nullptr, row_bytes);
        run->workers.push_back(w);
    }
    if (run->workers.size() == 1) {
        rows_worker(&run->workers[0]);
    } else if (!lg_views::run_workers(run->workers, rows_worker, "dbsort", "sort")) {
        lg_views::keep_for_good(std::move(run));
        dbfree(view);
        return dbinvalid();
    }
    std::vector<Tbl *> rows;
    for (RowsWorker &w : run->workers) rows.push_back(w.rows);
    const int appended = lg_views::append_rows(view, rows, "dbsort requires db pointer to a view\n");
    run.reset();
    if (appended != 0) {
        dbfree(view);
        return dbinvalid();
    }
    void *text = nullptr;
    pushstr(&text, "dbsort ");
    if (reverse) pushstr(&text, "-r ");
    if (unique) pushstr(&text, "-u ");
    for (long i = 0; i < maxtbl(tbl); i++) {
        pushstr(&text, static_cast<char *>(gettbl(tbl, i)));
        pushstr(&text, " ");
    }
    std::unique_ptr<char, void (*)(void *)> step(popstr(&text, 1), std::free);
    dbadd2creation(db, view, step.get());
    return view;
}

}  // extern "C"
