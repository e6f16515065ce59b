// dbdelete: one record removed at once, the records after it moving down
// under the table lock.  A table file is rewritten whole beside itself
// without the record and renamed over (table_rewrite.h), so a crash or a
// failure leaves it before or after the change and readers never see a
// record half moved; an in-memory table moves its records where they lie.
// The table's indexes are renumbered.
#include <cstring>

#include "p_host.h"
#include "storage/p_storage.h"
#include "storage/table_rewrite.h"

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

    if (reach.relation->transient) {
        char *at = table->data + static_cast<size_t>(r) * size;
        std::memmove(at, at + size, static_cast<size_t>(count - r - 1) * size);
        lg_resolve::store_relaxed(table->size, table->size - size);
        lg_resolve::store_relaxed(table->count, count - 1);
    } else {
        lg_storage::TableRewrite rewrite(reach.database, table);
        if (!rewrite.open() || !rewrite.copy_records(0, r) || !rewrite.copy_records(r + 1, count - r - 1) ||
            !rewrite.commit())
            return dbINVALID;
    }
    Dbptr record = db;
    applyarr(table->index_arr, renumber, &record);
    return 0;
}

}  // extern "C"
