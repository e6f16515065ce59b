// The entry point of the loadable extension liblg_sqlite.so: SQLite's
// loader derives sqlite3_lgsqlite_init from the file name (the "lib" and
// the extension dropped, letters only), so `.load liblg_sqlite` finds it.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include "lg_sqlite.h"

extern "C" __attribute__((visibility("default"))) int sqlite3_lgsqlite_init(sqlite3 *db, char **error,
                                                                            const sqlite3_api_routines *api) {
    SQLITE_EXTENSION_INIT2(api);
    const int rc = lg_sql::register_all(db);
    if (rc != SQLITE_OK) *error = sqlite3_mprintf("lg: can't register the module: %s", sqlite3_errstr(rc));
    return rc;
}
