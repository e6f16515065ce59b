// Printers of an open database: its own lines, its tables with their
// indexes, the summary of its schema, and dbshow, which prints whatever a
// pointer names.
#include <cstdio>

#include "p_db.h"
#include "p_resolve.h"
#include "p_show.h"

using lg_show::present;

namespace {

// The lines dbshow_database and show_database share, up to the
// description.
void database_lines(Database *database) {
    std::printf("Database %s\n", database->name);
    std::printf("\tPath %s\n", database->path);
    std::printf("\tId %ld\n", database->id);
    std::printf("\tSchema_list %s\n", database->schema_list);
    std::printf("\tDirectory %s\n", database->dir);
    // A database without a schema prints an empty name here, where reading the name through the
    // null pointer would crash.
    std::printf("\tSchema %s\n", database->schema ? database->schema->name : "");
    if (present(database->dbpath)) std::printf("\tDatabase Path %s\n", database->dbpath);
    std::printf("\tOpen Permissions %s\n", database->openperm);
    if (present(database->desc)) std::printf("\tDatabase Description %s\n", database->desc);
}

// Fits dbshow_index to the callback type of applyarr. The cast is harmless because dbshow_index
// only prints the name and copies it into a set.
void show_index_entry(const char *name, void *value, void *) {
    dbshow_index(const_cast<char *>(name), value, nullptr);
}

}  // namespace

extern "C" {

void show_table(Dbptr, Table *table) {
    std::printf("Table %s\n", table->name);
    std::printf("\tpath %s\n", table->path);
    std::printf("\tcreation: %s\n", table->creation);
    std::printf("\tdir %s\n", table->dir);
    std::printf("\tfd   %d\n", table->fd);
    std::printf("\tid   %ld\n", table->id);
    std::printf("\tcount %ld\n", table->count);
    std::printf("\tsize  %ld\n", static_cast<long>(table->size));
    std::printf("\tmaxsize %ld\n", static_cast<long>(table->maxsize));
    std::printf("\twriteable %ld\n", table->writeable);
    std::printf("\tRelation name %s\n", table->rel ? table->rel->name : "");
    // Each index is printed with its keys, so the output grows with the number of records. A table
    // without an index array ends at the relation name.
    if (table->index_arr) applyarr(table->index_arr, show_index_entry, nullptr);
}

void show_database(Dbptr db, Database *database) {
    database_lines(database);
    if (present(database->detail)) std::printf("\tDatabase Detail %s\n", database->detail);
    // The list pointer is loaded once and kept, so the null test and the count refer to the same
    // list even if the database's member changes meanwhile.
    Tbl *tables = lg_resolve::load_acquire(database->tables_tbl);
    for (long t = 0; tables && t < tables->count; t++) {
        Table *table = lg_resolve::table_at(database, t);
        // A slot of the list can yield no table; it is skipped and the loop goes on.
        if (table) show_table(db, table);
    }
}

// Only db.database matters here. A pointer that names no database prints nothing, and a database
// without a schema stops after its own lines. Unlike show_schema, it gives the counts without
// listing attributes and relations.
void dbshow_database(Dbptr db) {
    Database *database = lg_resolve::database_at(db.database);
    if (!database) return;
    database_lines(database);
    Schema *schema = database->schema;
    if (!schema) return;
    if (present(schema->name)) std::printf("Schema %s\n", schema->name);
    if (present(schema->path)) std::printf("\tpath %s\n", schema->path);
    if (present(schema->desc)) std::printf("\tDescription '%s'\n", schema->desc);
    lg_show::show_schema_counts(schema);
}

int dbshow(Dbptr db) {
    // Dropping the record makes a pointer to a row resolve as its table or field: with table 3 and
    // record 7, the relation of table 3 is printed and not row 7.
    db.record = dbALL;
    lg_resolve::Resolved r;
    switch (lg_resolve::resolve(db, r)) {
    case dbDATABASE_LEVEL:
        show_schema(db);
        show_database(db, r.database);
        break;
    case dbTABLE_LEVEL:
        show_relation(db, r.relation);
        break;
    case dbFIELD_LEVEL:
        // The ref member holds either a relation or an attribute, and tableref tells which one may
        // be read.
        if (r.field->tableref)
            show_relation(db, r.field->ref.rel);
        else
            show_attribute(db, r.field->ref.attr);
        break;
    // Other levels, an unresolvable pointer among them, print nothing, and the return value is
    // still 0.
    default:
        break;
    }
    return 0;
}

}  // extern "C"
