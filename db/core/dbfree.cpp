// Freeing what a pointer names: one table with its relation (a view, whose
// id the next view takes), or a whole database with its schema (closing).
#include <cstdlib>
#include <cstring>

#include "p_resolve.h"

namespace {

// The freed relation's own entry goes, found by name: its position need not
// equal its id once other entries have come and gone.
void drop_from_alltables(Schema *schema, const char *name) {
    Tbl *all = schema->alltables;
    for (long i = 0; i < maxtbl(all); i++) {
        auto *entry = static_cast<char *>(gettbl(all, i));
        if (entry && std::strcmp(entry, name) == 0) {
            deltbl(all, i);
            db_free_text(entry);
            return;
        }
    }
}

int free_table_level(Database *database, Relation *relation, Table *table, long t) {
    Schema *schema = database->schema;
    int status = dbfree_table(table);
    if (t < maxtbl(database->tables_tbl)) settbl(database->tables_tbl, t, nullptr);
    // rels_root may map the name to a later relation of the same name.
    if (getarr(schema->rels_root, relation->name) == relation) delarr(schema->rels_root, relation->name);
    settbl(schema->rels_tbl, relation->id, nullptr);
    settbl(schema->relnames_tbl, relation->id, db_nullstr);
    drop_from_alltables(schema, relation->name);
    dbfree_relation(relation);
    return status;
}

void forget_schema(Schema *schema) {
    for (long i = maxtbl(Schemas_tbl) - 1; i >= 0; i--) {
        if (gettbl(Schemas_tbl, i) == schema) deltbl(Schemas_tbl, i);
    }
}

int free_database_level(Database *database) {
    // Other threads may be opening other databases: the name map and the
    // slot change under the registry's mutex.
    pthread_mutex_lock(&DB_global_mutex);
    if (Databases_root) {
        if (getarr(Databases_root, database->name) == database) delarr(Databases_root, database->name);
        if (database->path && getarr(Databases_root, database->path) == database) {
            delarr(Databases_root, database->path);
        }
    }
    if (database->id >= 0 && database->id < DB_MAX_DATABASES && Database_List[database->id] == database) {
        Database_List[database->id] = nullptr;
    }
    forget_schema(database->schema);
    pthread_mutex_unlock(&DB_global_mutex);

    Schema *schema = database->schema;
    int status = dbfree_database(database);
    dbfree_schema(schema);
    return status;
}

}  // namespace

extern "C" {

int dbfree(Dbptr db) {
    db.field = dbALL;
    db.record = dbALL;
    lg_resolve::Resolved reach;
    switch (lg_resolve::resolve(db, reach)) {
        case dbINVALID:
            return dbINVALID;
        case dbTABLE_LEVEL:
            return free_table_level(reach.database, reach.relation, reach.table, db.table);
        case dbDATABASE_LEVEL:
            return free_database_level(reach.database);
        default:
            return 0;
    }
}

int dbclose(Dbptr db) { return dbfree(Dbptr{db.database, dbALL, dbALL, dbALL}); }

int LGdbclose(Dbptr db) { return dbclose(db); }

}  // extern "C"
