// Ids and names for relations added to a schema: the lowest free id (freed
// views give theirs back) and the generated "View%ld" names.
#include <cstdio>

#include "p_host.h"
#include "p_resolve.h"
#include "schema/p_schema.h"

extern "C" {

long dbnext_free_relation_id(Schema *schema) {
    long n = maxtbl(schema->rels_tbl);
    for (long i = 0; i < n; i++)
        if (!gettbl(schema->rels_tbl, i)) return i;
    return n;
}

long dbnext_free_relation_id_from_db(Dbptr db) {
    Dbptr d = db;
    d.table = d.field = d.record = dbALL;
    lg_resolve::Resolved reach;
    // A pointer that names no open database is a fault of the calling code:
    // there is no schema whose relations could be numbered.
    if (lg_resolve::resolve(d, reach) != dbDATABASE_LEVEL || !reach.database || !reach.database->schema)
        elog_die(0, "dbnext_free_relation_id_from_db: couldn't find database!");
    return dbnext_free_relation_id(reach.database->schema);
}

char *new_anonymous_name(void) {
    char name[32];
    std::snprintf(name, sizeof name, "View%ld", Db_Count);
    Db_Count++;
    return lg_strdup(name, "view name");
}

}  // extern "C"
