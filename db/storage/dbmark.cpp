// dbmark: a record overwritten with the null record, its number kept, and
// taken out of the table's indexes; a later dbcrunch removes it.
#include <cstring>
#include <vector>

#include "keys/search_level.h"
#include "p_host.h"
#include "storage/p_storage.h"

namespace {

int sort_compare(const void *key, const void *entry, void *dbindex) {
    return dbcmp_sort(static_cast<char *>(const_cast<void *>(key)), static_cast<char *>(const_cast<void *>(entry)),
                      dbindex);
}

// Drops record db's entry from one index: it lies in the stretch of
// entries whose keys equal the record's.
void index_delete(const char *, void *value, void *arg) {
    auto *dbindex = static_cast<Dbindex *>(value);
    const Dbptr db = *static_cast<Dbptr *>(arg);
    Tbl *entries = dbindex->index;
    if (!entries || db.record >= dbindex->nold) return;
    std::vector<char> key(static_cast<size_t>(dbindex->index_jig->size));
    dbmake_key(db, dbindex->index_jig, key.data());
    long first = 0, last = -1;
    ssearch(key.data(), entries->size, entries->data, entries->count, 0, sort_compare, dbindex, &first, &last);
    for (long i = first; i <= last; i++) {
        if (dbrecord(dbindex, i) == db.record) {
            lg_keys::drop_search_level(dbindex);
            deltbl(entries, i);
            if (dbindex->index_jig->range) dbfix_envelope(dbindex);
            return;
        }
    }
}

}  // namespace

extern "C" {

int dbmark(Dbptr db) {
    db.field = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbRECORD_LEVEL || db.record < 0 || !reach.table) return dbINVALID;
    Table *table = reach.table;
    const char *null = lg_resolve::null_record(reach.database, reach.relation);
    if (!null) return dbINVALID;
    if (!lg_storage::may_change("dbmark", reach.relation, table)) return dbINVALID;
    // Under the lock, so that a crunch in another process does not move
    // the record away while it is overwritten.
    lg_storage::TableChange change(reach.database, table);
    if (!change.ok()) return dbINVALID;
    const size_t size = static_cast<size_t>(reach.relation->size);
    if (db.record >= table->count || !table->data) return dbINVALID;
    applyarr(table->index_arr, index_delete, &db);
    std::memcpy(table->data + static_cast<size_t>(db.record) * size, null, size);
    return 0;
}

}  // extern "C"
