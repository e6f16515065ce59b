// A row seen as an array of database pointers: the stored pointers of a
// view row, or the pointer itself for a record of a base table.  The view
// operators copy rows through these two calls.
#include "p_resolve.h"

extern "C" {

Dbptr *dbref(Dbptr *db) {
    db->field = dbALL;
    lg_resolve::Resolved row;
    const int level = lg_resolve::resolve(*db, row);
    if ((level == dbRECORD_LEVEL || level == dbTABLE_LEVEL) && row.relation->view && row.location) {
        return reinterpret_cast<Dbptr *>(row.location);
    }
    return db;
}

int dbsize(Dbptr db) {
    db.field = dbALL;
    db.record = dbALL;
    lg_resolve::Resolved table;
    if (lg_resolve::resolve(db, table) == dbTABLE_LEVEL && table.relation->view)
        return static_cast<int>(table.relation->rels_count);
    return 1;
}

}  // extern "C"
