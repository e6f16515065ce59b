// dbtable_check: telling a table with no file (empty) from one whose file
// is there but can't be read, which the record count answers alike.
#include "storage/p_storage.h"

extern "C" {

int dbtable_check(Dbptr db) {
    db.field = dbALL;
    db.record = dbALL;
    Database *database;
    Relation *relation;
    if (dbresolve(db, &database, &relation, nullptr, nullptr, nullptr, nullptr) != dbTABLE_LEVEL || !relation) {
        elog_log(0, "dbtable_check requires db pointer to table\n");
        return dbINVALID;
    }
    if (relation->transient || relation->view) return 0;
    // Mapping again reports why a file can't be read; an absent file is
    // no failure there.
    return map_table(database, relation, 0) == 0 ? 0 : dbINVALID;
}

}  // extern "C"
