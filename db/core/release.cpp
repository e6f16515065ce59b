// Release of the library's records: attributes, fields, relations, tables,
// databases and schemas, each with what it owns and nothing it only names.
// Table release reports failed closes, syncs and unmaps but always completes.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "p_db.h"
#include "p_host.h"

namespace {

// Goes through db_free_text rather than plain free, so a list entry that is the shared db_nullstr
// survives the release of the list.
void free_text_entry(void *text) { db_free_text(static_cast<char *>(text)); }

// Key lists of a relation may be the shared empty list, which stays.
void free_key_list(Tbl *keys) {
    if (keys && keys != db_empty_keys) freetbl(keys, free_text_entry);
}

// Drops every entry equal to name from an attribute's list of users.
void forget_user(Attribute *attribute, const char *name) {
    Tbl *users = attribute->relations;
    if (!users || !name) return;
    // Going from the last entry down keeps the indexes still to visit valid after a deletion: with
    // the name at 0 and 2, removing 2 leaves 1 and 0 where they were. Repeated entries are all
    // dropped.
    for (long i = maxtbl(users) - 1; i >= 0; i--) {
        auto *user = static_cast<const char *>(gettbl(users, i));
        // The text is only unlinked, not freed. The list borrows its names, which is why
        // dbfree_attribute releases it without a callback.
        if (user && std::strcmp(user, name) == 0) deltbl(users, i);
    }
}

void free_index_entry(void *index) { dbfree_index(static_cast<Dbindex *>(index)); }
void free_field_entry(void *field) { dbfree_field(static_cast<Field *>(field)); }
void free_attribute_entry(void *attribute) { dbfree_attribute(static_cast<Attribute *>(attribute)); }
void free_relation_entry(void *relation) { dbfree_relation(static_cast<Relation *>(relation)); }
// Each entry of a database's retired_tables is itself a Tbl. Only that inner list is released, not
// what its entries point to.
void free_retired_list(void *list) { freetbl(static_cast<Tbl *>(list), nullptr); }

}  // namespace

extern "C" {

// Takes heap records only. The attribute behind p_dbptr is static, with texts in arrays, and must
// not be passed here.
int dbfree_attribute(Attribute *attribute) {
    if (!attribute) return 0;
    db_free_text(attribute->name);
    db_free_text(attribute->null);
    db_free_text(attribute->fmt);
    db_free_text(attribute->range);
    db_free_text(attribute->units);
    db_free_text(attribute->desc);
    db_free_text(attribute->detail);
    freetbl(attribute->relations, nullptr);
    free(attribute);
    return 0;
}

// Frees the field record alone. The attribute it refers to belongs to the schema and may serve
// other relations.
int dbfree_field(Field *field) {
    free(field);
    return 0;
}

int dbfree_relation(Relation *relation) {
    if (!relation) return 0;
    freetbl(relation->fieldlist, free_text_entry);
    free_key_list(relation->primary_keys);
    free_key_list(relation->alternate_keys);
    free_key_list(relation->foreign_keys);
    db_free_text(relation->like);
    // The cached other key is this relation's own list whatever it is Like;
    // its texts are field names owned elsewhere.
    freetbl(relation->other_key, nullptr);
    free(relation->null);
    // The attributes' lists of users must lose this relation's name while the fields, the name and
    // the attributes are all still alive, so this loop comes before the frees below.
    for (long i = 0; i < maxtbl(relation->fields_tbl); i++) {
        auto *field = static_cast<Field *>(gettbl(relation->fields_tbl, i));
        // ref.attr is read only when tableref is 0; for any other value the field is passed over.
        if (field && field->tableref == 0 && field->ref.attr) forget_user(field->ref.attr, relation->name);
    }
    // fields_root and fields_tbl are both released, but only fields_tbl gets a callback that frees
    // the fields, so no field is freed twice.
    freearr(relation->fields_root, nullptr);
    freetbl(relation->fields_tbl, free_field_entry);
    freetbl(relation->fieldnames_tbl, nullptr);
    freetbl(relation->relnames_tbl, nullptr);
    freetbl(relation->relref_tbl, free);
    db_free_text(relation->unique_name);
    db_free_text(relation->name);
    db_free_text(relation->desc);
    db_free_text(relation->detail);
    free(relation);
    return 0;
}

// A failure sets status to dbINVALID and the release goes on, so the table is gone after the call
// whatever is returned.
int dbfree_table(Table *table) {
    if (!table) return 0;
    int status = 0;
    // A negative descriptor means the file is not open. Closing before the sync and unmap below is
    // allowed, since a mapping outlives the descriptor it was made from.
    if (table->fd >= 0 && close(table->fd) != 0) {
        elog_log(1, "Couldn't close %s\n", okstr(table->path));
        status = dbINVALID;
    }
    if (table->lockfd >= 0 && close(table->lockfd) != 0) {
        elog_log(1, "Couldn't close %s\n", okstr(table->lockfile));
        status = dbINVALID;
    }
    // Reads the relation, so a table has to be released before the schema that owns its relation.
    // Without a relation, a nonzero maxsize alone marks the data as held in memory.
    bool in_memory = table->rel ? table->rel->transient != 0 : table->maxsize != 0;
    if (in_memory) {
        if (table->maxsize != 0) free(table->data);
    } else if (table->size != 0 && table->data) {
        // MS_SYNC waits until the changed pages are written, so a write error is seen here, while
        // the mapping still exists and can be reported against the path.
        if (msync(table->data, table->size, MS_SYNC) != 0) {
            elog_log(1, "couldn't sync %s data to disk\n", okstr(table->path));
            status = dbINVALID;
        }
        if (munmap(table->data, table->size) != 0) {
            elog_log(1, "Couldn't unmap %s\n", okstr(table->path));
            status = dbINVALID;
        }
    }
    db_free_text(table->dir);
    db_free_text(table->path);
    db_free_text(table->lockfile);
    db_free_text(table->creation);
    free(table->tr_database);
    free(table->tr_table);
    free(table->scratch);
    freearr(table->index_arr, free_index_entry);
    pthread_mutex_destroy(&table->file_mutex);
    free(table);
    return status;
}

// Releases the database's tables but leaves its schema alone; that is released separately by
// dbfree_schema, and only afterwards, because dbfree_table looks at table->rel.
int dbfree_database(Database *database) {
    if (!database) return 0;
    int status = 0;
    for (long i = 0; i < maxtbl(database->tables_tbl); i++) {
        // Or-ing never turns a nonzero status back to 0, so one failing table among many still
        // shows in the result.
        status |= dbfree_table(static_cast<Table *>(gettbl(database->tables_tbl, i)));
    }
    // The tables were freed in the loop above, which collected their statuses, so only the list
    // itself is left.
    freetbl(database->tables_tbl, nullptr);
    freetbl(database->retired_tables, free_retired_list);
    // Only once its tables' files are closed may a scratch database's
    // directory go.
    if (database->private_dir) status |= remove_private_dir(database->private_dir);
    db_free_text(database->private_dir);
    pthread_mutex_destroy(&database->tables_mutex);
    db_free_text(database->name);
    db_free_text(database->schema_list);
    db_free_text(database->dbpath);
    db_free_text(database->path);
    db_free_text(database->dir);
    db_free_text(database->openperm);
    db_free_text(database->idserver);
    db_free_text(database->desc);
    db_free_text(database->detail);
    freearr(database->lastids, nullptr);
    freearr(database->files, free_text_entry);
    free(database);
    return status;
}

void dbfree_schema(Schema *schema) {
    if (!schema) return;
    freearr(schema->rels_root, nullptr);
    // Relations go before attributes, because dbfree_relation edits the user lists of the
    // attributes its fields refer to.
    freetbl(schema->rels_tbl, free_relation_entry);
    freetbl(schema->relnames_tbl, nullptr);
    freetbl(schema->alltables, free_text_entry);
    // Here the array owns the records and attrs_tbl only lists them, the reverse of rels_root and
    // rels_tbl above.
    freearr(schema->attrs_root, free_attribute_entry);
    freetbl(schema->attrs_tbl, nullptr);
    freearr(schema->links_arr, nullptr);
    db_free_text(schema->name);
    db_free_text(schema->path);
    db_free_text(schema->ext);
    db_free_text(schema->desc);
    db_free_text(schema->detail);
    db_free_text(schema->timedate);
    free(schema);
}

}  // extern "C"
