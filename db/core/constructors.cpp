// The constructors of the library's records: each gives a new zero-filled
// record with the defaults every later step relies on (ids -1, absent
// optional texts db_nullstr, the shared empty key lists, empty name maps).
#include <atomic>

#include "p_db.h"
#include "p_host.h"
#include "p_resolve.h"

namespace {

// Serials of relations; 0 is never given, so a zeroed key matches none.
std::atomic<long> relations_made{0};

}  // namespace

namespace lg_resolve {

// A recursive mutex lets the thread that holds it lock it again without deadlock; each lock still
// needs its own unlock.
void init_recursive_mutex(pthread_mutex_t *mutex) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

}  // namespace lg_resolve

extern "C" {

// The id stays -1 until dbopen claims a registry slot, so freeing a database that was never
// registered clears no slot in Database_List.
Database *new_database(void) {
    auto *database = static_cast<Database *>(lg_calloc(1, sizeof(Database), "Database"));
    database->id = -1;
    database->desc = db_nullstr;
    database->detail = db_nullstr;
    database->lastids = newarr(nullptr);
    lg_resolve::init_recursive_mutex(&database->tables_mutex);
    return database;
}

Schema *new_schema(void) {
    auto *schema = static_cast<Schema *>(lg_calloc(1, sizeof(Schema), "Schema"));
    schema->id = -1;
    schema->desc = db_nullstr;
    schema->detail = db_nullstr;
    schema->attrs_root = newarr(nullptr);
    schema->links_arr = newarr(nullptr);
    schema->rels_root = newarr(nullptr);
    // The sizes are only starting room: the lists begin empty.
    schema->attrs_tbl = newtbl(250);
    schema->rels_tbl = newtbl(50);
    schema->relnames_tbl = newtbl(50);
    return schema;
}

Attribute *new_attribute(void) {
    auto *attribute = static_cast<Attribute *>(lg_calloc(1, sizeof(Attribute), "Attribute"));
    attribute->id = -1;
    attribute->type = -1;
    attribute->fmt = db_nullstr;
    attribute->range = db_nullstr;
    attribute->units = db_nullstr;
    attribute->desc = db_nullstr;
    attribute->detail = db_nullstr;
    attribute->relations = newtbl(10);
    return attribute;
}

Relation *new_relation(void) {
    auto *relation = static_cast<Relation *>(lg_calloc(1, sizeof(Relation), "Relation"));
    relation->id = -1;
    relation->fldsep = ' ';
    relation->recsep = '\n';
    relation->fields_root = newarr(nullptr);
    relation->relnames_tbl = newtbl(0);
    relation->relref_tbl = newtbl(0);
    // All three point at one shared list, so keys are set by replacing the pointer; pushing onto
    // the list would change other relations too.
    relation->primary_keys = db_empty_keys;
    relation->alternate_keys = db_empty_keys;
    relation->foreign_keys = db_empty_keys;
    relation->desc = db_nullstr;
    relation->detail = db_nullstr;
    // fetch_add returns the old value, so the first relation gets 0 + 1 = 1 and the next 2.
    // Relaxed order is enough, since only distinct numbers are needed.
    relation->serial = relations_made.fetch_add(1, std::memory_order_relaxed) + 1;
    return relation;
}

// The id must be set before lookup uses it: field_id adds it to a constituent's offset, so -1 at
// offset 10 would give 9, another field's position.
Field *new_field(void) {
    auto *field = static_cast<Field *>(lg_calloc(1, sizeof(Field), "Field"));
    field->id = -1;
    field->disp = -1;
    field->relid = -1;
    return field;
}

Table *new_table(void) {
    auto *table = static_cast<Table *>(lg_calloc(1, sizeof(Table), "Table"));
    table->id = -1;
    table->creation = db_nullstr;
    table->index_arr = newarr(nullptr);
    // Zero is a valid descriptor, usually standard input, so the zero fill can't stand for "not
    // open"; -1 can.
    table->fd = -1;
    table->lockfd = -1;
    lg_resolve::init_recursive_mutex(&table->file_mutex);
    return table;
}

}  // extern "C"
