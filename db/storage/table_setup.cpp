// The once-only parts of a table's first use that readers may race to: the
// slot of its Table in the database's list, and its null and scratch
// records, each made under the database's set-up lock and then published.
#include <cstring>

#include "p_host.h"
#include "p_resolve.h"
#include "storage/p_storage.h"

namespace lg_resolve {

void publish_table(Database *database, long t, Table *table) {
    Tbl *tables = database->tables_tbl;
    if (!tables) {
        tables = newtbl(t + 1);
        store_release(database->tables_tbl, tables);
    }
    if (t >= tables->room) {
        // Readers may be looking at the old list: they keep it, and it stays
        // until the database is released.
        Tbl *longer = newtbl(2 * (t + 1));
        for (long i = 0; i < tables->count; i++) settbl(longer, i, list_entry(tables, i));
        if (!database->retired_tables) database->retired_tables = newtbl(0);
        pushtbl(database->retired_tables, tables);
        store_release(database->tables_tbl, longer);
        tables = longer;
    }
    auto **slots = reinterpret_cast<Table **>(tables->data);
    for (long i = tables->count; i < t; i++) store_relaxed(slots[i], static_cast<Table *>(nullptr));
    store_release(slots[t], table);
    if (t >= tables->count) store_release(tables->count, t + 1);
}

char *make_null_record(Database *database, Relation *relation) {
    SetupLock lock(database);
    if (!relation->null) lg_storage::build_null(database->id, relation);
    return relation->null;
}

char *make_scratch_record(Database *database, Table *table) {
    SetupLock lock(database);
    if (!table->scratch) new_scratch(Dbptr{database->id, table->id, dbALL, dbALL}, table);
    return table->scratch;
}

}  // namespace lg_resolve
