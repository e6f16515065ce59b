// dbdelete: one record removed at once, the records after it moving down
// and the file shortened under the table lock; a failure leaves the file
// as it was.  The table's indexes are renumbered.
#include <unistd.h>

#include <cstring>
#include <vector>

#include "p_host.h"
#include "storage/p_storage.h"

namespace {

void renumber(const char *name, void *index, void *record) {
    delindex(const_cast<char *>(name), static_cast<Dbindex *>(index), static_cast<Dbptr *>(record));
}

}  // namespace

extern "C" {

int dbdelete(Dbptr db) {
    db.field = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbRECORD_LEVEL || db.record < 0 || !reach.table) return dbINVALID;
    Table *table = reach.table;
    if (!lg_storage::may_change("dbdelete", reach.relation, table)) return dbINVALID;
    lg_storage::TableChange change(reach.database, table);
    if (!change.ok()) return dbINVALID;
    const size_t size = static_cast<size_t>(reach.relation->size);
    const long count = table->count;
    const long r = db.record;
    if (r >= count || !table->data) return dbINVALID;
    char *at = table->data + static_cast<size_t>(r) * size;
    const size_t behind = static_cast<size_t>(count - r - 1) * size;

    if (reach.relation->transient) {
        std::memmove(at, at + size, behind);
        lg_resolve::store_relaxed(table->size, table->size - size);
        lg_resolve::store_relaxed(table->count, count - 1);
    } else {
        std::vector<char> removed(at, at + size);
        std::memmove(at, at + size, behind);
        if (ftruncate(table->fd, static_cast<off_t>(static_cast<size_t>(count - 1) * size)) != 0) {
            elog_log(1, "ftruncate fails in dbdelete in %s", okstr(table->path));
            // The file keeps its length: put the records back where they were.
            std::memmove(at + size, at, behind);
            std::memcpy(at, removed.data(), size);
            return dbINVALID;
        }
        if (map_table(reach.database, reach.relation, 0) != 0) return dbINVALID;
    }
    Dbptr record = db;
    applyarr(table->index_arr, renumber, &record);
    return 0;
}

}  // extern "C"
