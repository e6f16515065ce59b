// dbcrunch: the records marked null squeezed out of a table in one pass,
// the others keeping their order, under the table lock so that a record
// appended meanwhile by another process is neither lost nor overwritten.
#include <cstring>

#include "p_host.h"
#include "storage/p_storage.h"

extern "C" {

int dbcrunch(Dbptr db) {
    lg_resolve::Resolved reach;
    if (db.field != dbALL || db.record != dbALL || lg_resolve::resolve(db, reach) != dbTABLE_LEVEL || !reach.table)
        return dbINVALID;
    Table *table = reach.table;
    if (table->count == 0) return 0;
    if (!lg_storage::may_change("dbcrunch ", reach.relation, table)) return dbINVALID;
    lg_storage::TableChange change(reach.database, table);
    if (!change.ok()) return dbINVALID;
    const char *null = lg_resolve::null_record(reach.database, reach.relation);
    const size_t size = static_cast<size_t>(reach.relation->size);
    const long count = table->count;
    char *data = table->data;
    if (!null || !data || size == 0) return dbINVALID;
    auto is_null = [&](long r) { return std::memcmp(data + static_cast<size_t>(r) * size, null, size) == 0; };

    long r = 0;
    while (r < count && !is_null(r)) r++;
    if (r == count) return 0;
    long write = r;
    while (r < count) {
        while (r < count && is_null(r)) r++;
        const long run = r;
        while (r < count && !is_null(r)) r++;
        if (r > run) {
            std::memmove(data + static_cast<size_t>(write) * size, data + static_cast<size_t>(run) * size,
                         static_cast<size_t>(r - run) * size);
            write += r - run;
        }
    }
    return lg_storage::cut_table(reach.database, table, write);
}

}  // extern "C"
