// The saved-view side of name lookup: a table name the schema does not
// define may be a view saved at that table's path; it is read into the
// database being looked in, and must be a view of that database.
#include <cstdio>

#include "core/saved_view_lookup.h"
#include "p_host.h"
#include "schema/p_schema.h"
#include "views/p_saved_views.h"

extern "C" {

int db_lookup_saved_view(Database *database, char *table_name, Dbptr *view) {
    char path[LG_PATH_MAX];
    if (find_path(database->name, table_name, database->dbpath, path) != 0) return dbINVALID;
    FILE *file = std::fopen(path, "r");
    if (!file) return dbINVALID;
    Dbptr read;
    const long status = lg_views::read_saved_view(file, &read, table_name, database);
    std::fclose(file);
    if (status != 0) {
        // A view left half read (its rows cut short) would be found by
        // name from now on: a lookup either finds the whole view or none.
        if (read.database >= 0 && read.table >= 0) dbfree(read);
        return dbINVALID;
    }
    *view = read;
    return 0;
}

}  // extern "C"
