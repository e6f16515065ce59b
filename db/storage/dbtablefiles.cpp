// The files of a database's tables: for every table of its schema whose
// file exists along the table path, the table name and that file.
#include "p_host.h"
#include "storage/p_storage.h"

extern "C" {

Arr *dbtablefiles(Dbptr db) {
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(Dbptr{db.database, dbALL, dbALL, dbALL}, reach) != dbDATABASE_LEVEL ||
        !reach.database->schema)
        return nullptr;
    const Database *database = reach.database;
    Arr *files = newarr(nullptr);
    Tbl *tables = database->schema->alltables;
    for (long i = 0; i < maxtbl(tables); i++) {
        auto *name = static_cast<char *>(gettbl(tables, i));
        if (!name || !*name) continue;
        char path[LG_PATH_MAX];
        if (dbtablepath(database->path, name, database->dbpath, path) == 0) {
            void *old = setarr(files, name, lg_strdup(path, "dbtablefiles"));
            std::free(old);
        }
    }
    return files;
}

}  // extern "C"
