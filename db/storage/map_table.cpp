// The entry to a table's data: makes the Table record on first use (with its
// null and scratch records), gives a transient table its memory, and opens
// a file table and keeps its mapping in step with the file's length; under
// the database's set-up lock and the table's own lock, however many threads
// arrive at once.
#include <cstdio>

#include "p_host.h"
#include "p_resolve.h"
#include "storage/p_storage.h"

namespace {

Table *make_table(Database *database, Relation *relation) {
    Table *table = new_table();
    table->rel = relation;
    table->name = relation->name;
    table->id = relation->id;
    char creation[256];
    std::snprintf(creation, sizeof creation, "dbopen %s", relation->name);
    table->creation = lg_strdup(creation, "table->creation");

    // A bad null value is kept as formatted; the table opens all the same.
    // One with no form at all is left to what needs the null record, which
    // fails and says why; reading and writing the records go on.
    if (!relation->null && !lg_storage::null_form_missing(relation)) lg_storage::build_null(database->id, relation);
    new_scratch(Dbptr{database->id, relation->id, dbALL, dbALL}, table);
    if (relation->transient) locate_table(database, table);
    // Published whole: a reader that finds it finds its records made.
    lg_resolve::publish_table(database, relation->id, table);
    return table;
}

int map_memory(Table *table) {
    const Relation *relation = table->rel;
    const long record_size = relation->size;
    if (record_size <= 0) {
        table->count = 0;
        return 0;
    }
    if (table->maxsize == 0) {
        long rows = relation->view > 50 ? relation->view : 50;
        table->maxsize = static_cast<size_t>(record_size) * static_cast<size_t>(rows);
        table->writeable = 1;
        lg_resolve::store_release(table->data, static_cast<char *>(lg_calloc(1, table->maxsize, "table->data")));
    }
    const long count = static_cast<long>(table->size / static_cast<size_t>(record_size));
    if (table->count != count) lg_resolve::store_relaxed(table->count, count);
    return 0;
}

}  // namespace

namespace lg_storage {

Table *table_made(Database *database, Relation *relation) {
    if (!database || !relation || relation->id < 0) return nullptr;
    lg_resolve::SetupLock lock(database);
    Table *table = lg_resolve::table_at(database, relation->id);
    return table ? table : make_table(database, relation);
}

}  // namespace lg_storage

extern "C" {

int map_table(Database *database, Relation *relation, int createflag) {
    if (!database || !relation || relation->id < 0) return dbINVALID;
    Table *table = lg_storage::table_made(database, relation);
    lg_resolve::TableLock lock(table);
    if (relation->transient) return map_memory(table);

    if (table->fd < 0) {
        if (attempt_open_table(database, table, createflag) != 0) return dbINVALID;
        if (table->fd < 0) {
            // Absent file: no records until one is made.  Written only when
            // they change: threads that found the table read them unlocked.
            if (table->size != 0) lg_resolve::store_relaxed(table->size, size_t{0});
            if (table->count != 0) lg_resolve::store_relaxed(table->count, 0L);
            return 0;
        }
    }
    // A rewrite in another process renamed a new file over the table: read
    // that one (unless it is part of a change over several tables that is
    // not finished yet).  Not while this process holds the lock in local mode, which
    // lies on the open file (no rewrite can have happened under it).
    if (lg_storage::read_file_replaced(table) &&
        (database->locks != DB_LOCKS_LOCAL ||
         lg_storage::table_lock_holder(table) == lg_storage::Lock_holder::nobody_here)) {
        if (lg_storage::reopen_table_file(database, table, lg_storage::TableFile::as_read) != 0) return dbINVALID;
        if (table->fd < 0) return 0;
    }
    // The length that counts is that of the file this descriptor maps.
    struct stat st;
    if (fstat(table->fd, &st) != 0) {
        elog_log(1, "stat of '%s' failed!\n", table->path);
        return dbINVALID;
    }
    // A mapping that failed earlier is tried again even at the same length.
    if (static_cast<size_t>(st.st_size) != table->size || (table->size != 0 && !table->data))
        return remap_table(database, table, &st);
    return 0;
}

}  // extern "C"
