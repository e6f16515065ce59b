// dbjoin: the key join of two tables or views.  The second table is
// searched through an index on its keys; the first table's records are
// divided among worker threads, whose rows are merged in worker order.
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "keys/p_sort.h"
#include "p_host.h"
#include "views/deadline.h"
#include "views/p_views.h"
#include "views/row_chunks.h"
#include "views/run_workers.h"

namespace {

// One worker's share of a join; the calling thread owns it.
struct Join_args {
    Dbptr db1{}, db2{}, dbnull{};
    Dbindex *dbindex = nullptr;
    Dbjig *jig1 = nullptr;
    lg_views::RowChunks rows;  // the rows found, in order
    long start = 0, nlast = 0;
    pthread_t thread{};
    int unique = 0;
    int size1 = 0, size2 = 0;
    int outer = 0;
    bool view1 = false, view2 = false;  // rows are stored pointers, not the pointer itself
    Tbl *nojoin = nullptr;
    int64_t deadline = 0;  // the starting thread's dbDEADLINE (deadline.h); 0: none
    bool cut_off = false;  // gave up at a chunk: the deadline had passed
};

// The row of record r: a view's stored pointers, a base table's record.
inline void copy_row(Dbptr *to, Dbptr db, long r, bool view, size_t size) {
    db.record = r;
    if (view) std::memcpy(to, dbref(&db), size * sizeof(Dbptr));
    else *to = db;
}

void free_join_args(Join_args *args) {
    freetbl(args->nojoin, nullptr);
    args->nojoin = nullptr;
}

// All that the workers of one join are handed and own, in one block, so
// that it can be kept whole when one of them can't be waited for.
struct JoinRun {
    std::unique_ptr<Dbjig, void (*)(Dbjig *)> jig{nullptr, dbfree_jig};
    std::vector<Join_args> workers;
    ~JoinRun() {
        for (Join_args &a : workers) free_join_args(&a);
    }
};

void *dbjoin_thread(void *p) {
    auto *args = static_cast<Join_args *>(p);
    const size_t size1 = static_cast<size_t>(args->size1), size2 = static_cast<size_t>(args->size2);
    std::unique_ptr<Dbptr[]> row(new Dbptr[size1 + size2]);
    std::unique_ptr<int64_t[]> keybuf(new int64_t[static_cast<size_t>(args->jig1->size) / 8 + 1]);
    char *key = reinterpret_cast<char *>(keybuf.get());
    Dbptr db1 = args->db1;
    const Dbptr db2 = args->db2, dbnull = args->dbnull;
    const Dbindex *index = args->dbindex;
    const char *entries = index->index->data;
    const long entry_size = index->index->size;
    for (long r = args->start; r < args->nlast; r++) {
        if ((r - args->start) % lg_views::kDeadlineChunk == 0 && lg_views::deadline_passed(args->deadline)) {
            args->cut_off = true;
            return nullptr;
        }
        db1.record = r;
        copy_row(row.get(), db1, r, args->view1, size1);
        dbmake_key(db1, args->jig1, key);
        long ns = 0, ne = -1;
        bool matched = false;
        if (lg_keys::search_index(index, args->jig1, key, args->unique, &ns, &ne) > 0) {
            for (long i = ns; i <= ne; i++) {
                const char *entry = entries + i * entry_size;
                if (lg_keys::exact_compare(index, args->jig1, key, entry) != 0) continue;
                copy_row(row.get() + size1, db2, lg_keys::key_long(entry, 0), args->view2, size2);
                args->rows.add(row.get());
                matched = true;
            }
        }
        // A record whose candidates all failed the exact test has no
        // partner either: an outer join keeps it and it is listed.
        if (matched) continue;
        if (args->outer) {
            copy_row(row.get() + size1, dbnull, dbNULL, args->view2, size2);
            args->rows.add(row.get());
        }
        if (args->nojoin) pushtbl(args->nojoin, reinterpret_cast<void *>(r));
    }
    return nullptr;
}

// The caller's key lists, or ones inferred and freed at the end unless the
// caller asked to keep them.
struct JoinKeys {
    Tbl *keys1 = nullptr, *keys2 = nullptr;
    // Set only when the keys were inferred and the caller gave no place for both lists; the
    // destructor then covers each early return.
    bool owned = false;
    ~JoinKeys() {
        if (owned) {
            freetbl(keys1, nullptr);
            freetbl(keys2, nullptr);
        }
    }
};

// Discards the partly built view, if there is one, so that an error path after its creation needs
// a single return.
Dbptr fail(Dbptr view) {
    if (view.database >= 0 && view.table >= 0) dbfree(view);
    return dbinvalid();
}

// Appends the rows of the workers listed in allthreads to view db.
int dbadd2join(Tbl *allthreads, Dbptr db) {
    std::vector<lg_views::RowChunks *> rows;
    for (long i = 0; i < maxtbl(allthreads); i++) rows.push_back(&static_cast<Join_args *>(gettbl(allthreads, i))->rows);
    return lg_views::append_rows(db, rows, "dbadd2join requires db pointer to a view\n");
}

}  // namespace

namespace lg_views {

Dbptr join_for(const char *op, Dbptr db1, Dbptr db2, Tbl **keys1p, Tbl **keys2p, int outer, Tbl **nojoin,
               char *name) {
    db1.field = db1.record = dbALL;
    db2.field = db2.record = dbALL;
    std::string name1 = lg_views::table_name(db1), name2 = lg_views::table_name(db2);
    void *step = nullptr;
    pushstr(&step, "dbjoin ");
    dbkeys2stk(&step, keys1p, keys2p);
    if (outer) pushstr(&step, "-o ");
    pushstr(&step, name2.c_str());
    std::unique_ptr<char, void (*)(void *)> text(popstr(&step, 1), std::free);

    long n = 0, m = 0;
    if (!lg_views::record_count(db1, &n) || !lg_views::record_count(db2, &m)) return dbinvalid();

    JoinKeys keys;
    if (!keys1p || !*keys1p) {
        if (dbfind_join_keys(db1, db2, &keys.keys1, &keys.keys2) != 0) {
            elog_log(0, "No keys join tables %s and %s\n", name1.c_str(), name2.c_str());
            return dbinvalid();
        }
        if (keys1p && keys2p) {
            *keys1p = keys.keys1;
            *keys2p = keys.keys2;
        } else {
            keys.owned = true;
        }
    } else {
        keys.keys1 = *keys1p;
        keys.keys2 = keys2p ? *keys2p : nullptr;
        if (maxtbl(keys.keys1) != maxtbl(keys.keys2)) {
            elog_log(0, "dbjoin: %ld keys of %s against %ld of %s\n", maxtbl(keys.keys1), name1.c_str(),
                     maxtbl(keys.keys2), name2.c_str());
            return dbinvalid();
        }
    }

    Tbl *tables = strtbl(name1.data(), name2.data(), nullptr);
    Dbptr view = dbtbl2view(db1, name, tables);
    freetbl(tables, nullptr);
    if (view.database == dbINVALID || view.table < 0) return dbinvalid();

    // Read once here: the workers go by the deadline of this thread.
    const int64_t deadline = thread_deadline();
    const std::string what = name1 + " with " + name2;
    Dbindex *index = nullptr;
    bool index_cut_off = false;
    if (lg_keys::get_index(db2, keys.keys2, &index, deadline, &index_cut_off) < 0 || !index) {
        if (index_cut_off) register_cut_off(op, what.c_str());
        return fail(view);
    }
    Dbjig *jig1 = nullptr;
    if (dbmake_jig(db1, keys.keys1, &jig1) != 0) {
        dbfree_jig(jig1);
        return fail(view);
    }
    auto run = std::make_unique<JoinRun>();
    run->jig.reset(jig1);
    if (!lg_keys::comparable(jig1, index->index_jig)) {
        elog_log(0, "dbjoin: the keys of %s and %s are of types that do not compare\n", name1.c_str(),
                 name2.c_str());
        return fail(view);
    }
    const int unique = index->unique && maxtbl(jig1->key_element) == maxtbl(index->index_jig->key_element);
    const int size1 = dbsize(db1), size2 = dbsize(db2);
    Dbptr dbnull = db2;
    dbnull.record = dbNULL;
    // The null row is made now, before workers read it.
    dbref(&dbnull);
    dbnull.field = dbALL;
    const bool view1 = lg_views::is_view(db1), view2 = lg_views::is_view(db2);

    const lg_views::WorkerSplit split = lg_views::split_records(n, lg_views::max_workers());
    std::vector<Join_args> &workers = run->workers;
    workers.resize(static_cast<size_t>(split.nthreads));
    const size_t row_bytes = sizeof(Dbptr) * static_cast<size_t>(size1 + size2);
    Tbl *allthreads = newtbl(split.nthreads);
    for (long i = 0; i < split.nthreads; i++) {
        Join_args &a = workers[static_cast<size_t>(i)];
        a.db1 = db1;
        a.db2 = db2;
        a.dbnull = dbnull;
        a.dbindex = index;
        a.jig1 = jig1;
        a.start = split.start(i);
        a.nlast = split.end(i, n);
        a.unique = unique;
        a.size1 = size1;
        a.size2 = size2;
        a.outer = outer;
        a.view1 = view1;
        a.view2 = view2;
        a.deadline = deadline;
        a.rows = lg_views::RowChunks(row_bytes);
        if (nojoin) a.nojoin = newtbl(100);
        pushtbl(allthreads, &a);
    }
    if (!lg_views::run_workers(workers, dbjoin_thread, "dbjoin", "join")) {
        // A worker that could not be waited for may still be searching with
        // the key pattern and writing its rows and unmatched records: none
        // of it is read or freed, but kept for good, and no unmatched list
        // is handed out.  The view goes; no worker reaches it.  The index
        // is the second table's and lives as long as that table does.
        freetbl(allthreads, nullptr);
        lg_views::keep_for_good(std::move(run));
        return fail(view);
    }
    bool cut_off = false;
    for (const Join_args &a : workers) cut_off = cut_off || a.cut_off;
    if (cut_off) {
        // Once, however many workers gave up; their rows go with the run.
        register_cut_off(op, what.c_str());
        freetbl(allthreads, nullptr);
        return fail(view);
    }
    const int appended = dbadd2join(allthreads, view);
    if (nojoin) {
        *nojoin = newtbl(100);
        for (Join_args &a : workers) cattbl(*nojoin, a.nojoin);
    }
    freetbl(allthreads, nullptr);
    run.reset();
    if (appended != 0) return fail(view);
    dbadd2creation(db1, view, text.get());
    return view;
}

}  // namespace lg_views

extern "C" {

Dbptr dbjoin(Dbptr db1, Dbptr db2, Tbl **keys1p, Tbl **keys2p, int outer, Tbl **nojoin, char *name) {
    return lg_views::join_for("dbjoin", db1, db2, keys1p, keys2p, outer, nojoin, name);
}

}  // extern "C"
