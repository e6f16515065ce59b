// dbsort: a view of a table's records in the order of an index on the
// sort keys, reversed on request, and with one record per key value when
// asked for unique keys.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "keys/p_sort.h"
#include "p_host.h"
#include "views/p_views.h"

extern "C" {

Dbptr dbsort(Dbptr db, Tbl *tbl, int flag, char *name) {
    const bool reverse = flag & dbSORT_REVERSE, unique = flag & dbSORT_UNIQUE;
    db.field = db.record = dbALL;
    Dbindex *index = nullptr;
    if (dbget_index(db, tbl, &index) < 0 || !index) return dbinvalid();
    long row_bytes = 0;
    Dbptr view = lg_views::view_over(db, name, &row_bytes);
    if (view.table < 0) return dbinvalid();
    const bool is_view = lg_views::is_view(db);
    const long n = maxtbl(index->index);
    const long entry_size = index->index->size;
    const size_t k = static_cast<size_t>(entry_size - 8);
    const char *entries = index->index->data;
    Tbl *rows = inittbl(nullptr, n > 0 ? n : 1, 1, nullptr, row_bytes);
    const char *previous = nullptr;
    for (long step = 0; step < n; step++) {
        const char *entry = entries + (reverse ? n - 1 - step : step) * entry_size;
        if (unique && previous && std::memcmp(previous + 8, entry + 8, k) == 0) continue;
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
