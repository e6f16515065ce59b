// incrid: one new value of an id name, from the database's id server or
// from its lastid table, read and written under the table's lock so that
// processes sharing the database never hand out the same value.
#include <algorithm>

#include "services/p_services.h"
#include "storage/p_storage.h"

namespace {

// The lastid record of name, looked for under the lock in a mapping
// brought up to date; dbINVALID when there is none.
long lastid_record(Dbptr lastid, char *name) {
    Dbptr found = dblookup(lastid, nullptr, const_cast<char *>("lastid"), const_cast<char *>("keyname"), name);
    return found.record >= 0 ? found.record : dbINVALID;
}

// Reads, raises and writes the counter of record r; the new value or -1.
long raise_counter(Dbptr lastid, long r, char *name, long min) {
    lastid.record = r;
    long keyvalue = 0;
    if (dbgetv(lastid, nullptr, "keyvalue", &keyvalue, nullptr) != 0) return -1;
    const long next = check_last_id(name, std::max(min, keyvalue) + 1);
    if (dbputv(lastid, nullptr, "keyvalue", next, nullptr) != 0) return -1;
    return next;
}

}  // namespace

extern "C" {

long incrid(Dbptr db, char *name, long min) {
    Dbptr lastid = dblookup(db, nullptr, const_cast<char *>("lastid"), nullptr, nullptr);
    lastid.field = dbALL;
    lastid.record = dbALL;
    Database *database = lg_services::database_of(db);
    if (!database || lastid.table < 0) {
        elog_log(0, "Can't assign %s: database %s has no lastid table\n", okstr(name),
                 database ? okstr(database->path) : "?");
        return -1;
    }
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(lastid, reach) != dbTABLE_LEVEL || !reach.table) return -1;

    if (database->idserver && *database->idserver) {
        const long id = dbidrequest(name, database->idserver);
        if (id < 0) return -1;
        if (id <= min) {
            elog_log(0, "idserver returns new id for %s = %ld, but database already has id=%ld", name, id, min);
            return -1;
        }
        return id;
    }

    Table *table = reach.table;
    lg_resolve::TableLock serial(table);
    if (table->fd < 0 && (map_table(database, reach.relation, 1) != 0 || table->fd < 0)) {
        // A file that is there but would not map (its length is no whole
        // number of records, say) is not to be made anew.
        if (table->path && is_present(table->path))
            elog_log(0, "Can't use lastid table '%s': it can't be opened for update or its length is no whole number of records\n",
                     table->path);
        else
            elog_log(1, "Can't create lastid table '%s'\n", okstr(table->path));
        return -1;
    }
    // The counter is read, raised and written under one lock, a new
    // name's record added under it too, in every locking mode: a value
    // handed out twice is never right, whatever else the mode allows.
    lg_storage::TableFileLock locked(database, table, lg_storage::InModeNone::lock);
    if (!locked.take()) return -1;
    long r = lastid_record(lastid, name);
    if (r < 0) {
        Dbptr scratch = lastid;
        scratch.record = dbSCRATCH;
        if (dbputv(scratch, nullptr, "keyname", name, "keyvalue", std::max(min, 0L), nullptr) != 0) return -1;
        r = lg_storage::add_record(lastid, nullptr, locked);
        if (r < 0) return -1;
    }
    const long next = raise_counter(lastid, r, name, min);
    if (locked.release() != 0) return -1;
    return next;
}

}  // extern "C"
