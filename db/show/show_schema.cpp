// Printers of the schema: its attributes, relations and fields, and the
// whole schema of a database with all of them in name order.
#include <cstdio>

#include "p_db.h"
#include "p_resolve.h"
#include "p_show.h"

using lg_show::present;

extern "C" {


// The pointer argument is unused; the attribute supplies everything. Optional texts go through
// present(), so unset or empty ones leave no line.
void show_attribute(Dbptr, Attribute *attr) {
    std::printf("\nAttribute %s\n", attr->name);
    std::printf("\tid          %ld\n", attr->id);
    std::printf("\tType        ");
    // show_dbtype prints only the name, so the line is ended separately.
    show_dbtype(attr->type);
    std::printf("\n");
    if (attr->added) std::printf("\tAdded later\n");
    if (attr->base_table) std::printf("\tDefined by relation %s\n", attr->base_table);
    std::printf("\tLength      %ld\n", attr->size);
    if (present(attr->null)) std::printf("\tNull value '%s'\n", attr->null);
    if (present(attr->fmt)) std::printf("\tFormat     '%s'\n", attr->fmt);
    if (present(attr->units)) std::printf("\tUnits      '%s'\n", attr->units);
    if (present(attr->range)) std::printf("\tRange      '%s'\n", attr->range);
    if (present(attr->desc)) std::printf("\tDescription '%s'\n", attr->desc);
    if (present(attr->detail)) std::printf("\tDetail      '%s'\n", attr->detail);
    if (attr->base_table) std::printf("\tIndexes     '%s'\n", attr->base_table);
    show_tbl(const_cast<char *>("\tUsed in Relations: "), attr->relations);
}

// The relation supplies the text, while db is needed only to reach the null record. It must
// therefore name the database that rel belongs to.
void show_relation(Dbptr db, Relation *rel) {
    std::printf("\nRelation %s\n", rel->name);
    std::printf("\tid          %ld\n", rel->id);
    std::printf("\tfield sep  '%c'\n", rel->fldsep);
    std::printf("\trecord sep '%c'\n", rel->recsep);
    std::printf("\tSize        %ld\n", rel->size);
    // A copy is aimed at this relation's null record, because db may name another table or, when
    // called from show_schema, no single table at all. A field left in db does no harm, since
    // dbshow_null clears it before resolving.
    Dbptr null = db;
    null.table = rel->id;
    null.record = dbNULL;
    dbshow_null(null);
    if (rel->added) std::printf("\tAdded later\n");
    std::printf("\tFields_count %ld\n", rel->fields_count);
    std::printf("\tAll_Fields_count %ld\n", rel->all_fields_count);
    if (rel->view) std::printf("\tRelation is a view.\n");
    if (rel->transient) std::printf("\tRelation is transient.\n");
    // These lists may be null; show_tbl then prints just the label.
    show_tbl(const_cast<char *>("\tRelations: "), rel->relnames_tbl);
    show_tbl(const_cast<char *>("\tFields: "), rel->fieldnames_tbl);
    show_tbl(const_cast<char *>("\tPrimary Key: "), rel->primary_keys);
    show_tbl(const_cast<char *>("\tAlternate Key: "), rel->alternate_keys);
    show_tbl(const_cast<char *>("\tForeign Keys: "), rel->foreign_keys);
    if (present(rel->unique_name)) std::printf("\tDefines attribute %s\n", rel->unique_name);
    if (present(rel->desc)) std::printf("\tDescription '%s'\n", rel->desc);
    if (present(rel->detail)) std::printf("\tDetail      '%s'\n", rel->detail);
}

// Prints the field's own lines and then the full description of what it refers to, a relation or
// an attribute.
void show_field(Dbptr db, Field *field) {
    std::printf("Field %s\n", lg_resolve::field_name(field));
    std::printf("\tid          %ld\n", field->id);
    // The relid line appears only when it differs from the attribute's id. tableref must be tested
    // first, because a field that refers to a table has no attribute to compare with.
    if (!field->tableref && field->relid != field->ref.attr->id) std::printf("\trelid       %ld\n", field->relid);
    std::printf("\tdisplacement        %ld\n", field->disp);
    if (field->tableref)
        show_relation(db, field->ref.rel);
    else
        show_attribute(db, field->ref.attr);
}

}  // extern "C"

namespace lg_show {

namespace {

// How many open databases use schema.
long databases_using(const Schema *schema) {
    long n = 0;
    // The lock is held for the whole scan, so that code changing the list under the same mutex
    // cannot empty a slot between the null test and the read of its schema. It is released before
    // the caller prints.
    pthread_mutex_lock(&DB_global_mutex);
    for (long d = 0; d < DB_MAX_DATABASES; d++)
        if (Database_List[d] && Database_List[d]->schema == schema) n++;
    pthread_mutex_unlock(&DB_global_mutex);
    return n;
}

}  // namespace

// Used by both show_schema and dbshow_database, so a change here alters both outputs. A schema
// without a relation list counts as 0 relations.
void show_schema_counts(const Schema *schema) {
    std::printf("\tid %ld\n", schema->id);
    std::printf("\t %ld attributes\n", schema->attrs_count);
    std::printf("\t %ld relations\n", schema->rels_tbl ? schema->rels_tbl->count : 0L);
    // Counted afresh on each call, by comparing schema pointers: three open databases sharing one
    // Schema object give 3.
    std::printf("\t %ld databases\n", databases_using(schema));
}

}  // namespace lg_show

namespace {

// This and the next function fit the typed printers to show_arr, which hands over each value as a
// void pointer. Each may be used only with the array that holds its type.
void show_attribute_value(Dbptr db, void *value) { show_attribute(db, static_cast<Attribute *>(value)); }
void show_relation_value(Dbptr db, void *value) { show_relation(db, static_cast<Relation *>(value)); }

}  // namespace

extern "C" void show_schema(Dbptr db) {
    lg_resolve::Resolved r;
    // Reduces any pointer into the database to the database as a whole, so a table or record
    // pointer works too. The reduced pointer is also what the attribute and relation printers
    // receive below.
    db.table = db.field = db.record = dbALL;
    // A database that resolves but has no schema gets the same message as a bad pointer, since
    // there is nothing to print.
    if (lg_resolve::resolve(db, r) == dbINVALID || !r.database || !r.database->schema) {
        std::printf("Can't resolve bad db pointer\n");
        return;
    }
    Schema *schema = r.database->schema;
    std::printf("Schema %s\n", schema->name);
    if (present(schema->path)) std::printf("\tpath %s\n", schema->path);
    if (present(schema->desc)) std::printf("\tDescription '%s'\n", schema->desc);
    if (present(schema->detail)) std::printf("\tDetail      '%s'\n", schema->detail);
    lg_show::show_schema_counts(schema);
    std::printf("\tLink fields: ");
    // The array maps a link field's name to a string, printed in parentheses. The key list is made
    // just for this loop and freed after it.
    if (schema->links_arr) {
        Tbl *keys = keysarr(schema->links_arr);
        for (long i = 0; i < keys->count; i++) {
            char *name = static_cast<char *>(gettbl(keys, i));
            std::printf("\t\t%s (%s)\n", name, static_cast<char *>(getarr(schema->links_arr, name)));
        }
        freetbl(keys, 0);
    }
    // Attributes come first, then relations, each relation with its null record. An array that is
    // null is passed over by show_arr.
    show_arr(schema->attrs_root, show_attribute_value, db);
    show_arr(schema->rels_root, show_relation_value, db);
}
