// The seams of dbopen_database and dbopen_table towards name lookup and
// record counts (dblookup, dbquery) and the saved-view reader (dbread_view).
// Until those calls are part of the library these refuse, saying why; the
// issues that bring them replace the bodies with the real calls.
#include "open_seams.h"

long db_open_lookup_table(Dbptr, char *name, Dbptr *table) {
    *table = dbinvalid();
    elog_log(0, "table lookup is not available in this library yet: can't look up '%s'\n", okstr(name));
    return dbINVALID;
}

long db_open_stdin_view(Dbptr *view) {
    *view = dbinvalid();
    elog_log(0, "reading saved views is not available in this library yet\n");
    return dbINVALID;
}
