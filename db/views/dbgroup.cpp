// dbgroup: one grouped record per run of consecutive records with equal
// values in the grouping fields, carrying those values and a bundle that
// names the run.  The operand is not sorted here: equal values apart form
// separate groups.  Where groups begin is found first, by workers over
// ranges of the records; the grouped records are then added in order.
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "keys/key_workers.h"
#include "views/deadline.h"
#include "views/p_views.h"
#include "views/run_workers.h"

namespace {

bool read_field(Dbptr f, long r, std::vector<char> &into) {
    f.record = r;
    return dbget(f, into.data()) >= 0;
}

// One worker's share of the first pass: the rows of [from, to) whose value
// in some grouping field differs, as text, from the row before's.
struct StartsWorker {
    const std::vector<Dbptr> *fields = nullptr;
    const std::vector<long> *widths = nullptr;
    long from = 0, to = 0;
    int64_t deadline = 0;
    std::atomic<bool> *stop = nullptr;  // set by a worker past the deadline or that could not read
    std::vector<long> starts;
    bool cut_off = false, unread = false;
    pthread_t thread{};
};

void *starts_worker(void *p) {
    auto *w = static_cast<StartsWorker *>(p);
    const size_t nf = w->fields->size();
    std::vector<std::vector<char>> before(nf), row(nf);
    for (size_t i = 0; i < nf; i++) {
        before[i].assign(static_cast<size_t>((*w->widths)[i]) + 2, '\0');
        row[i].assign(before[i].size(), '\0');
    }
    auto read_row = [&](long r, std::vector<std::vector<char>> &into) {
        for (size_t i = 0; i < nf; i++)
            if (!read_field((*w->fields)[i], r, into[i])) return false;
        return true;
    };
    if (!read_row(w->from - 1, before)) {
        w->unread = true;
        w->stop->store(true, std::memory_order_relaxed);
        return nullptr;
    }
    for (long r = w->from; r < w->to; r++) {
        if ((r - w->from) % lg_views::kDeadlineChunk == 0) {
            if (w->stop->load(std::memory_order_relaxed)) return nullptr;
            if (lg_views::deadline_passed(w->deadline)) {
                w->cut_off = true;
                w->stop->store(true, std::memory_order_relaxed);
                return nullptr;
            }
        }
        if (!read_row(r, row)) {
            w->unread = true;
            w->stop->store(true, std::memory_order_relaxed);
            return nullptr;
        }
        bool changed = false;
        for (size_t i = 0; i < nf && !changed; i++) changed = std::strcmp(row[i].data(), before[i].data()) != 0;
        if (changed) w->starts.push_back(r);
        before.swap(row);
    }
    return nullptr;
}

// All that the workers of one pass are handed, kept whole when one of them
// can't be waited for.
struct StartsRun {
    std::vector<Dbptr> fields;
    std::vector<long> widths;
    std::atomic<bool> stop{false};
    std::vector<StartsWorker> workers;
};

enum class Starts { found, cut_off, unread, abandoned };

// The rows of [1, n) that begin a group, in order, found by workers over
// ranges of the rows (one range alone on this thread), each looking at
// the thread's deadline between chunks of rows.
Starts find_starts(const std::vector<Dbptr> &fields, const std::vector<long> &widths, long n,
                   std::vector<long> *starts) {
    auto run = std::make_unique<StartsRun>();
    run->fields = fields;
    run->widths = widths;
    const int64_t deadline = lg_views::thread_deadline();
    const long rows = n - 1;
    const lg_views::WorkerSplit split =
        lg_views::split_records(rows, lg_views::max_workers(), lg_keys::key_work_sizes.least_group);
    for (long i = 0; i < split.nthreads && split.start(i) < rows; i++) {
        StartsWorker w;
        w.fields = &run->fields;
        w.widths = &run->widths;
        w.from = 1 + split.start(i);
        w.to = 1 + split.end(i, rows);
        w.deadline = deadline;
        w.stop = &run->stop;
        run->workers.push_back(std::move(w));
    }
    if (run->workers.size() == 1) {
        starts_worker(&run->workers[0]);
    } else if (run->workers.size() > 1 &&
               !lg_views::run_workers(run->workers, starts_worker, "dbgroup", "group")) {
        lg_views::keep_for_good(std::move(run));
        return Starts::abandoned;
    }
    // The first range that failed says how: a later one may have stopped
    // because of it.
    for (const StartsWorker &w : run->workers) {
        if (w.unread) return Starts::unread;
        if (w.cut_off) return Starts::cut_off;
        starts->insert(starts->end(), w.starts.begin(), w.starts.end());
    }
    return Starts::found;
}

}  // namespace

extern "C" {

Dbptr dbgroup(Dbptr db, Tbl *groupfields, char *name, long type) {
    db.field = db.record = dbALL;
    const std::string table = lg_views::table_name(db);
    // The fields are checked before the grouped relation is defined, so
    // that a bad field leaves no relation behind.
    std::vector<Dbptr> fields;
    std::vector<long> widths;
    for (long i = 0; i < maxtbl(groupfields); i++) {
        char *field = static_cast<char *>(gettbl(groupfields, i));
        const int mark = elog_mark();
        Dbptr f = dblookup(db, nullptr, nullptr, field, nullptr);
        long width = 0;
        if (f.field < 0 || dbquery(f, dbFIELD_SIZE, &width) < 0) {
            elog_flush(0, mark);
            elog_log(0, "Field '%s' not present in table '%s'.\n", field, table.c_str());
            return dbinvalid();
        }
        fields.push_back(f);
        widths.push_back(width);
    }
    long n = 0;
    if (fields.empty() || !lg_views::record_count(db, &n)) return dbinvalid();
    Dbptr g = dbmkgroup_relation(db, groupfields, name);
    if (g.table < 0) return dbinvalid();
    g.field = g.record = dbALL;
    if (n == 0) return g;

    Dbptr gs = g;
    gs.record = dbSCRATCH;
    if (dbputv(gs, nullptr, "bundletype", type, nullptr) < 0) return dbinvalid();
    const size_t nf = fields.size();
    std::vector<std::vector<char>> previous(nf), value(nf);
    auto put = [&](size_t i, std::vector<char> &text) {
        Dbptr f = gs;
        f.field = static_cast<long>(i);
        return dbput(f, text.data()) >= 0;
    };
    // Row 0 read here first: it sets up whatever its reading needs before
    // any worker reads.
    for (size_t i = 0; i < nf; i++) {
        previous[i].assign(static_cast<size_t>(widths[i]) + 2, '\0');
        value[i].assign(static_cast<size_t>(widths[i]) + 2, '\0');
        if (!read_field(fields[i], 0, previous[i]) || !put(i, previous[i])) return dbinvalid();
    }
    std::vector<long> starts;
    switch (find_starts(fields, widths, n, &starts)) {
    case Starts::found:
        break;
    case Starts::cut_off:
        lg_views::register_cut_off("dbgroup", table.c_str());
        dbfree(g);
        return dbinvalid();
    case Starts::unread:
        return dbinvalid();
    case Starts::abandoned:
        dbfree(g);
        return dbinvalid();
    }
    Dbptr current = g;
    current.record = dbadd(g, nullptr);
    if (current.record < 0) return dbinvalid();
    Dbptr bundle = db;
    auto close_group = [&](long start, long end) {
        bundle.record = start;
        bundle.field = end;
        return dbputv(current, nullptr, "bundle", bundle, nullptr) >= 0;
    };
    // Each group's record holds the values its first row has where they
    // changed: a value equal to the last one put is left as it is.
    const int64_t deadline = lg_views::thread_deadline();
    long start = 0;
    for (size_t k = 0; k < starts.size(); k++) {
        if (k % lg_views::kDeadlineChunk == 0 && lg_views::deadline_passed(deadline)) {
            lg_views::register_cut_off("dbgroup", table.c_str());
            dbfree(g);
            return dbinvalid();
        }
        const long r = starts[k];
        for (size_t i = 0; i < nf; i++) {
            if (!read_field(fields[i], r, value[i])) return dbinvalid();
            if (std::strcmp(value[i].data(), previous[i].data()) != 0) {
                previous[i].swap(value[i]);
                if (!put(i, previous[i])) return dbinvalid();
            }
        }
        if (!close_group(start, r)) return dbinvalid();
        start = r;
        current.record = dbadd(g, nullptr);
        if (current.record < 0) return dbinvalid();
    }
    if (!close_group(start, n)) return dbinvalid();

    void *text = nullptr;
    pushstr(&text, "dbgroup ");
    for (long i = 0; i < maxtbl(groupfields); i++) {
        pushstr(&text, static_cast<char *>(gettbl(groupfields, i)));
        pushstr(&text, " ");
    }
    std::unique_ptr<char, void (*)(void *)> step(popstr(&text, 1), std::free);
    dbadd2creation(db, g, step.get());
    return g;
}

}  // extern "C"
