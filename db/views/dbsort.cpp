// dbsort: a view of a table's records in the order of an index on the
// sort keys, reversed on request, and with one record per key value when
// asked for unique keys.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "keys/p_sort.h"
#include "p_host.h"
#include "views/deadline.h"
#include "views/p_views.h"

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
    const bool is_view = lg_views::is_view(db);
    const long n = maxtbl(index->index);
    const long entry_size = index->index->size;
    const char *entries = index->index->data;
    Tbl *rows = inittbl(nullptr, n > 0 ? n : 1, 1, nullptr, row_bytes);
    const char *previous = nullptr;
    for (long step = 0; step < n; step++) {
        const char *entry = entries + (reverse ? n - 1 - step : step) * entry_size;
        if (unique && previous && same_key(index->index_jig, maxtbl(tbl), previous, entry)) continue;
        previous = entry;
        Dbptr at = db;
        at.record = lg_keys::key_long(entry, 0);
        settbl(rows, -1, is_view ? dbref(&at) : &at);
    }
    const int appended = lg_views::append_rows(view, {rows}, "dbsort requires db pointer to a view\n");
    freetbl(rows, nullptr);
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
