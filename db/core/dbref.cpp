// A row seen as an array of database pointers: the stored pointers of a
// view row, or the pointer itself for a record of a base table.  The view
// operators copy rows through these two calls.
#include "p_db.h"

extern "C" {

Dbptr *dbref(Dbptr *db) {
    db->field = dbALL;
    Relation *relation = nullptr;
    char *location = nullptr;
    int level = dbresolve(*db, nullptr, &relation, nullptr, nullptr, &location, nullptr);
    if ((level == dbRECORD_LEVEL || level == dbTABLE_LEVEL) && relation->view && location) {
        return reinterpret_cast<Dbptr *>(location);
    }
    return db;
}

int dbsize(Dbptr db) {
    db.field = dbALL;
    db.record = dbALL;
    Relation *relation = nullptr;
    int level = dbresolve(db, nullptr, &relation, nullptr, nullptr, nullptr, nullptr);
    if (level == dbTABLE_LEVEL && relation->view) return static_cast<int>(relation->rels_count);
    return 1;
}

}  // extern "C"
