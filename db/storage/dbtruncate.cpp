// dbtruncate: a table cut to its first records (cut_table, which crunching
// shares).  The table's in-memory indexes are dropped with the records
// they name.
#include <unistd.h>

#include "p_host.h"
#include "storage/p_storage.h"

namespace lg_storage {

int cut_table(Database *database, Table *table, long n) {
    const long size = table->rel->size;
    if (!table->data || size <= 0) return map_table(database, table->rel, 0);
    const long count = table->count;
    const long keep = n < count ? (n < 0 ? 0 : n) : count;
    if (keep == count) return 0;
    const off_t length = static_cast<off_t>(keep) * size;
    int result = 0;
    if (table->rel->transient) {
        lg_resolve::store_relaxed(table->size, static_cast<size_t>(length));
        lg_resolve::store_relaxed(table->count, keep);
    } else if (ftruncate(table->fd, length) != 0) {
        elog_log(1, "Can't truncate file '%s' to length %ld\n", okstr(table->path), static_cast<long>(length));
        result = dbINVALID;
    }
    // Entries of removed records would send later matches to records
    // that are not there.
    dbflush_indexes(Dbptr{database->id, table->id, dbALL, dbALL});
    if (map_table(database, table->rel, 0) != 0) result = dbINVALID;
    return result;
}

}  // namespace lg_storage

extern "C" {

int dbtruncate(Dbptr db, long n) {
    lg_resolve::Resolved reach;
    if (db.field != dbALL || db.record != dbALL || lg_resolve::resolve(db, reach) != dbTABLE_LEVEL || !reach.table) {
        elog_log(0, "dbtruncate requires db pointer to table\n");
        return dbINVALID;
    }
    if (reach.table->data && !lg_storage::may_change("dbtruncate", reach.relation, reach.table)) return dbINVALID;
    lg_storage::TableChange change(reach.database, reach.table);
    if (!change.ok()) return dbINVALID;
    return lg_storage::cut_table(reach.database, reach.table, n);
}

}  // extern "C"
