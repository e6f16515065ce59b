// Stand-ins for the table-storage calls the core makes (map_table, new_null,
// new_scratch) until the table-storage issue replaces this file with the
// real ones.  They open nothing and build nothing: each registers why and
// fails, so that resolution of a table reports failure instead of data.
#include "p_db.h"

extern "C" {

int map_table(Database *, Relation *relation, int) {
    elog_log(0, "map_table: table files can't be opened by this library yet (table %s)\n",
             relation && relation->name ? relation->name : "(null)");
    return dbINVALID;
}

int new_null(Dbptr db) {
    elog_log(0, "new_null: null records can't be built by this library yet (table %ld)\n",
             static_cast<long>(db.table));
    return dbINVALID;
}

void new_scratch(Dbptr db, Table *) {
    elog_log(0, "new_scratch: scratch records can't be built by this library yet (table %ld)\n",
             static_cast<long>(db.table));
}

}  // extern "C"
