// dbsave_view: a view written to the file a table of its name would have,
// where a later lookup of that name finds it.
#include <cerrno>
#include <cstdio>

#include "p_host.h"
#include "views/p_views.h"

extern "C" {

long dbsave_view(Dbptr db) {
    db.field = dbALL;
    db.record = dbALL;
    lg_resolve::Resolved at;
    if (lg_resolve::resolve(db, at) != dbTABLE_LEVEL || !at.relation->view) return dbINVALID;
    char *path = nullptr;
    if (dbquery(db, dbTABLE_FILENAME, &path) != 0 || !path || !*path) return dbINVALID;
    FILE *file = std::fopen(path, "w+");
    if (!file) {
        elog_log(1, "Can't open file %s to save view\n", path);
        return dbINVALID;
    }
    long status = dbwrite_view(db, file);
    errno = 0;
    if (std::fclose(file) != 0) {
        elog_log(1, "Couldn't close file for saved view in %s\n", path);
        status = dbINVALID;
    }
    return status;
}

}  // extern "C"
