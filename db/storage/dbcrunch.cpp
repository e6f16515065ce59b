// dbcrunch: the records marked null squeezed out of a table, the others
// keeping their order, under the table lock so that a record appended
// meanwhile by another process is neither lost nor overwritten.  A table
// file is rewritten whole beside itself and renamed over (table_rewrite.h),
// so a crash leaves it before or after the change and readers never see a
// half-crunched table; an in-memory table is squeezed where it lies.
#include <cstring>

#include "p_host.h"
#include "storage/p_storage.h"
#include "storage/table_rewrite.h"

namespace {

// Calls keep(first, n) for each run of records that are not null, in
// order; false as soon as keep is.
template <typename Keep>
bool each_kept_run(const char *data, size_t size, long count, const char *null, Keep keep) {
    auto is_null = [&](long r) { return std::memcmp(data + static_cast<size_t>(r) * size, null, size) == 0; };
    long r = 0;
    while (r < count) {
        while (r < count && is_null(r)) r++;
        const long run = r;
        while (r < count && !is_null(r)) r++;
        if (r > run && !keep(run, r - run)) return false;
    }
    return true;
}

}  // namespace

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

    long first_null = 0;
    while (first_null < count && std::memcmp(data + static_cast<size_t>(first_null) * size, null, size) != 0)
        first_null++;
    if (first_null == count) return 0;

    if (!reach.relation->transient) {
        lg_storage::TableRewrite rewrite(reach.database, table);
        if (!rewrite.open() || !each_kept_run(data, size, count, null, [&](long first, long n) {
                return rewrite.copy_records(first, n);
            }))
            return dbINVALID;
        const bool done = rewrite.commit();
        // Entries of moved records would send later matches astray.
        dbflush_indexes(Dbptr{reach.database->id, table->id, dbALL, dbALL});
        return done ? 0 : dbINVALID;
    }
    long write = 0;
    each_kept_run(data, size, count, null, [&](long first, long n) {
        if (write != first)
            std::memmove(data + static_cast<size_t>(write) * size, data + static_cast<size_t>(first) * size,
                         static_cast<size_t>(n) * size);
        write += n;
        return true;
    });
    return lg_storage::cut_table(reach.database, table, write);
}

}  // extern "C"
