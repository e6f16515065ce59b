// Ids and names for relations added to a schema: the lowest free id (freed
// views give theirs back) and the generated "View%ld" names.
#include <cstdio>

#include "p_host.h"
#include "schema/p_schema.h"

extern "C" {

long dbnext_free_relation_id(Schema *schema) {
    long n = maxtbl(schema->rels_tbl);
    for (long i = 0; i < n; i++)
        if (!gettbl(schema->rels_tbl, i)) return i;
    return n;
}

long dbnext_free_relation_id_from_db(Dbptr db) {
    Database *database = nullptr;
    Dbptr d = db;
    d.table = d.field = d.record = dbALL;
    if (dbresolve(d, &database, nullptr, nullptr, nullptr, nullptr, nullptr) != dbDATABASE_LEVEL || !database ||
        !database->schema)
        elog_die(0, "dbnext_free_relation_id_from_db: couldn't find database!");
    return dbnext_free_relation_id(database->schema);
}

char *new_anonymous_name(void) {
    char name[32];
    std::snprintf(name, sizeof name, "View%ld", Db_Count);
    Db_Count++;
    return lg_strdup(name, "view name");
}

}  // extern "C"
