// dbtable_check: telling a table with no file (empty) from one whose file
// is there but can't be read, which the record count answers alike.
#include <sys/stat.h>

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
    // Mapping again registers why a file can't be read (an absent file is
    // no failure there), except a broken length, which the remap reports
    // at once: register that too, for the caller who reads the log.
    if (map_table(database, relation, 0) == 0) return 0;
    auto *table = static_cast<Table *>(gettbl(database->tables_tbl, relation->id));
    struct stat st;
    if (table && table->path && stat(table->path, &st) == 0 && S_ISREG(st.st_mode) && relation->size > 0 &&
        st.st_size % relation->size != 0)
        elog_log(0, "Table '%s' has invalid length %lu.\n", table->path, static_cast<unsigned long>(st.st_size));
    return dbINVALID;
}

}  // extern "C"
