// Where a table's file lives: the path found along the database's table path
// (or where a new file would be made), cleaned, and the directory part of it.
#include <cstring>

#include "p_host.h"
#include "schema/p_schema.h"
#include "storage/p_storage.h"

extern "C" {

void locate_table(Database *database, Table *table) {
    char found[LG_PATH_MAX], clean[LG_PATH_MAX];
    find_path(database->name, table->name, database->dbpath, found);
    // Only "." and empty components go: resolving "name/.." on the text
    // would name another file when name is a symbolic link.
    cleanpath(found, 0, clean);
    // Unchanged texts stay as they are: threads that found the table read
    // them without the set-up lock under which this runs.
    if (table->path && table->dir && std::strcmp(table->path, clean) == 0) return;

    db_free_text(table->path);
    db_free_text(table->dir);
    table->path = lg_strdup(clean, "table->path");
    const char *slash = std::strrchr(clean, '/');
    if (!slash) {
        table->dir = lg_strdup(".", "table->dir");
    } else if (slash == clean) {
        table->dir = lg_strdup("/", "table->dir");
    } else {
        table->dir = lg_strdup(clean, "table->dir");
        table->dir[slash - clean] = '\0';
    }
}

}  // extern "C"
