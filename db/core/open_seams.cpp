// The seams of dbopen_database and dbopen_table towards name lookup and
// record counts (dblookup, dbquery) and the saved-view reader (dbread_view).
// Reading a view from standard input refuses, saying why, until saved views
// can be read; its body then becomes the call to the saved-view reader.
#include "open_seams.h"

long db_open_lookup_table(Dbptr db, char *name, Dbptr *table) {
    *table = dblookup(db, nullptr, name, nullptr, nullptr);
    if (table->table < 0) return dbINVALID;
    long count = 0;
    if (dbquery(*table, dbRECORD_COUNT, &count) == dbINVALID) return dbINVALID;
    return count;
}

long db_open_stdin_view(Dbptr *view) {
    *view = dbinvalid();
    elog_log(0, "reading saved views is not available in this library yet\n");
    return dbINVALID;
}
