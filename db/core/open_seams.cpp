// The seams of dbopen_database and dbopen_table towards name lookup and
// record counts (dblookup, dbquery) and the saved-view reader (dbread_view).
#include "open_seams.h"

long db_open_lookup_table(Dbptr db, char *name, Dbptr *table) {
    *table = dblookup(db, nullptr, name, nullptr, nullptr);
    if (table->table < 0) return dbINVALID;
    long count = 0;
    if (dbquery(*table, dbRECORD_COUNT, &count) == dbINVALID) return dbINVALID;
    return count;
}

long db_open_stdin_view(Dbptr *view) {
    // The view names tables by number: a bad one can't be opened as
    // something else, and the caller asked for nothing else.  The open
    // fails whole: a view kept from the rows read before a fault is freed
    // (its database stays open, perhaps the caller's own).
    if (dbread_view(stdin, view, nullptr) != 0) {
        const Dbptr kept{view->database, view->table, dbALL, dbALL};
        long is_view = 0;
        if (kept.table >= 0 && dbquery(kept, dbTABLE_IS_VIEW, &is_view) == 0 && is_view) dbfree(kept);
        *view = dbinvalid();
        elog_log(1, "Error reading view from stdin\n");
        return dbINVALID;
    }
    long count = 0;
    if (dbquery(*view, dbRECORD_COUNT, &count) < 0) return dbINVALID;
    return count;
}
