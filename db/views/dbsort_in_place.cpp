// dbsort_in_place: a table's records rewritten where they lie in the order
// of an index on the keys, each moved once, following the permutation
// cycle by cycle with one spare record.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keys/p_sort.h"
#include "p_host.h"
#include "views/p_views.h"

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
    Dbindex *index = nullptr;
    if (dbget_index(db, keys, &index) < 0 || !index) return -1;
    const long n = maxtbl(index->index);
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
    std::vector<char> spare(record_size);
    {
        lg_resolve::TableLock writing(reach.table);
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
    dbflush_indexes(db);
    return 0;
}

}  // extern "C"
