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
    // something else, and the caller asked for nothing else.
    if (dbread_view(stdin, view, nullptr) != 0) elog_die(1, "Error reading view from stdin\n");
    long count = 0;
    if (dbquery(*view, dbRECORD_COUNT, &count) < 0) return dbINVALID;
    return count;
}
