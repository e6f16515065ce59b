// dbsort_in_place: a table's records put in the order of an index on the
// keys.  A table file is rewritten whole in that order beside itself and
// renamed over, under the table lock (table_rewrite.h), so a crash leaves
// it before or after the sort, readers never see records half moved, and
// a record another process appends meanwhile waits for the lock and lands
// after the sorted ones.  An in-memory table is permuted where it lies,
// each record moved once, cycle by cycle with one spare record.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keys/p_sort.h"
#include "p_host.h"
#include "storage/p_storage.h"
#include "storage/table_rewrite.h"
#include "views/p_views.h"

namespace {

void permute_in_memory(char *records, size_t record_size, std::vector<long> &order) {
    const long n = static_cast<long>(order.size());
    std::vector<char> spare(record_size);
    for (long start = 0; start < n; start++) {
        if (order[static_cast<size_t>(start)] == start) continue;
        std::memcpy(spare.data(), records + start * record_size, record_size);
        long j = start;
        for (;;) {
            const long from = order[static_cast<size_t>(j)];
            order[static_cast<size_t>(j)] = j;
            if (from == start) {
                std::memcpy(records + j * record_size, spare.data(), record_size);
                break;
            }
            std::memcpy(records + j * record_size, records + from * record_size, record_size);
            j = from;
        }
    }
}

}  // namespace

extern "C" {

long dbsort_in_place(Dbptr db, Tbl *keys, int) {
    db.field = db.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbTABLE_LEVEL || !reach.table) return -1;
    // Writing through the mapping of a table opened for reading would
    // fault; it is refused like every other change of such a table.
    if (!reach.table->writeable && !reach.relation->transient) {
        elog_log(0, "dbsort_in_place: Table %s (%s) is opened read-only and can't be modified.\n",
                 reach.relation->name, okstr(reach.table->path));
        return -1;
    }
    // Held from before the index is made, so that it orders every record
    // the file has.
    lg_storage::TableChange change(reach.database, reach.table);
    if (!change.ok()) return -1;
    // An index kept from before may lack records other processes have
    // appended since: the order is made afresh.
    if (!reach.relation->transient) dbflush_indexes(db);
    Dbindex *index = nullptr;
    if (dbget_index(db, keys, &index) < 0 || !index) return -1;
    const long n = maxtbl(index->index);
    if (n != lg_resolve::load_relaxed(reach.table->count)) {
        elog_log(0, "dbsort_in_place: the index of table %s orders %ld of its %ld records: nothing sorted\n",
                 reach.relation->name, n, lg_resolve::load_relaxed(reach.table->count));
        return -1;
    }
    std::vector<long> order(static_cast<size_t>(n));
    bool sorted = true;
    for (long i = 0; i < n; i++) {
        order[static_cast<size_t>(i)] = dbrecord(index, i);
        if (order[static_cast<size_t>(i)] != i) sorted = false;
    }
    if (sorted) return 0;

    char *records = nullptr;
    long size = 0;
    if (dbquery(db, dbTABLE_ADDRESS, &records) != 0 || !records || dbquery(db, dbRECORD_SIZE, &size) < 0 ||
        size <= 0)
        return -1;
    const size_t record_size = static_cast<size_t>(size);
    if (reach.relation->transient) {
        lg_resolve::TableLock writing(reach.table);
        permute_in_memory(records, record_size, order);
    } else {
        lg_storage::TableRewrite rewrite(reach.database, reach.table);
        const bool done = rewrite.open() && rewrite.copy_each(order.data(), order.size()) && rewrite.commit();
        dbflush_indexes(db);
        return done ? 0 : -1;
    }
    dbflush_indexes(db);
    return 0;
}

}  // extern "C"
