// The one way the library's subsystems reach what a database pointer names:
// resolution to a record of database, relation, table, field and bytes, quiet
// lookups by id, and the once-only set-up of a table on its first use.
//
// Threads.  Worker threads may call resolve, the quiet lookups, table_data,
// null_record and scratch_record below, and map_table, table_made and the
// reading and appending calls built on them; publish_table only with the
// set-up lock held.  new_null and new_scratch replace a record that
// readers may hold: they are for set-up, not for use beside readers.  The
// rules of the whole library hold: a database is not closed, and its
// schema not changed (views added or freed, dbcompile), while another
// thread uses it.  Within those rules:
//   - A table is set up once however many threads reach it together.  Its
//     Table, null and scratch records are made under the database's set-up
//     lock (SetupLock); its file is opened and mapped (or its memory given)
//     under the table's own lock (TableLock).  The others wait on those
//     locks, then find the work done.  Once a table is mapped, resolution
//     takes no lock: the Table, its mapping and its null and scratch
//     records are published with release stores and read with acquire
//     loads (table_at, table_data, null_record, scratch_record).  A table
//     with no data yet (an empty or missing file) takes the slow path on
//     every resolution, so that a file made meanwhile is found.
//   - Reading (resolve, dbget, dbgetv, the evaluator's field reads) takes
//     no lock and may run in any number of threads.
//   - Appends to one table (dbadd, dbaddnull, dbaddv) are serialised inside
//     the process by the table's lock; file locks serialise processes only.
//     dbaddv and dbaddnull hold it from the filling of the scratch record
//     to the append, so concurrent calls never mix their values.
//   - Lock order: a table's lock, then the set-up lock; never the other way
//     round.  Two tables' locks at once only in one order: a table, then
//     lastid (checked insertion drawing an id), and a change over several
//     tables (table_set_change.h), which takes its tables by name, lastid
//     last.  Both are recursive (an nfs lock remaps the table; dbaddv's
//     insertion appends).
//   - Not safe from several threads: reading a table while another thread
//     of the process appends to it, or remaps it after another process grew
//     it (the mapping is replaced under the reader); writing the scratch
//     record directly (dbput, dbputv with dbSCRATCH) from two threads at once.
#pragma once

#include <atomic>

#include "p_db.h"

namespace lg_resolve {

// Members that one thread publishes while others read them: stores release
// what was built before them, loads acquire it.
template <class T>
inline T load_acquire(T &member) { return std::atomic_ref<T>(member).load(std::memory_order_acquire); }
template <class T>
inline void store_release(T &member, T value) { std::atomic_ref<T>(member).store(value, std::memory_order_release); }
// Counters read beside a published member, which orders them.
template <class T>
inline T load_relaxed(T &member) { return std::atomic_ref<T>(member).load(std::memory_order_relaxed); }
template <class T>
inline void store_relaxed(T &member, T value) { std::atomic_ref<T>(member).store(value, std::memory_order_relaxed); }

// What a pointer reaches: each member found once, null or 0 beyond the
// level reached.
struct Resolved {
    Database *database = nullptr;
    Relation *relation = nullptr;
    Table *table = nullptr;
    Field *field = nullptr;
    char *location = nullptr;  // the bytes named, in place
    long length = 0;
    int level = dbINVALID;
};

// Resolves db as dbresolve does, registering the same messages, setting up
// the table on its first use; out.level, also returned.
int resolve(Dbptr db, Resolved &out);

// ---------------------------------------------------------------------------
// Quiet lookups: null for an id out of range or a slot that is empty;
// nothing registered, nothing set up.

// The entry i of a pointer list (newtbl), read in place.
inline void *list_entry(const Tbl *list, long i) {
    if (!list || i < 0 || i >= list->count) return nullptr;
    return reinterpret_cast<void *const *>(list->data)[i];
}

inline Database *database_at(long d) {
    return d >= 0 && d < DB_MAX_DATABASES ? Database_List[d] : nullptr;
}

inline Relation *relation_at(const Database *database, long t) {
    if (!database || !database->schema) return nullptr;
    return static_cast<Relation *>(list_entry(database->schema->rels_tbl, t));
}

inline Field *field_at(const Relation *relation, long f) {
    return relation ? static_cast<Field *>(list_entry(relation->fields_tbl, f)) : nullptr;
}

// The Table of table id t, as far as it has been published; null before its
// first use.
inline Table *table_at(Database *database, long t) {
    if (!database) return nullptr;
    Tbl *tables = load_acquire(database->tables_tbl);
    if (!tables || t < 0 || t >= load_acquire(tables->count)) return nullptr;
    return load_acquire(reinterpret_cast<Table **>(tables->data)[t]);
}

// A field's name: its attribute's, or its constituent relation's for a
// table field.
inline const char *field_name(const Field *field) {
    if (!field) return nullptr;
    return field->tableref ? (field->ref.rel ? field->ref.rel->name : nullptr)
                           : (field->ref.attr ? field->ref.attr->name : nullptr);
}

// ---------------------------------------------------------------------------
// A table's lazily made parts.

// The mapping (or memory) of table; null until there is one.
inline char *table_data(Table *table) { return load_acquire(table->data); }

// Made once under the set-up lock when missing; null when it can't be.
char *make_null_record(Database *database, Relation *relation);
char *make_scratch_record(Database *database, Table *table);

// The null record of relation in database, built on first use.
inline char *null_record(Database *database, Relation *relation) {
    char *null = load_acquire(relation->null);
    return null ? null : make_null_record(database, relation);
}

// The scratch record of table in database, built on first use.
inline char *scratch_record(Database *database, Table *table) {
    char *scratch = load_acquire(table->scratch);
    return scratch ? scratch : make_scratch_record(database, table);
}

// Holds a database's set-up lock for a scope: its tables' slots and their
// null and scratch records are made under it.
class SetupLock {
  public:
    explicit SetupLock(Database *database) : mutex_(&database->tables_mutex) { pthread_mutex_lock(mutex_); }
    ~SetupLock() { pthread_mutex_unlock(mutex_); }
    SetupLock(const SetupLock &) = delete;
    SetupLock &operator=(const SetupLock &) = delete;

  private:
    pthread_mutex_t *mutex_;
};

// Puts table in slot t of database's tables, for readers that may be
// looking at once; the set-up lock is held.  The list is never grown under
// a reader: a longer one replaces it, and the old one is kept until the
// database is released.
void publish_table(Database *database, long t, Table *table);

// Holds a table's lock for a scope (nothing for a null table); hold()
// takes it later, once the table is known.  Opening, mapping, remapping
// and appending to the table happen under it.
class TableLock {
  public:
    TableLock() = default;
    explicit TableLock(Table *table) { hold(table); }
    ~TableLock() {
        if (table_) pthread_mutex_unlock(&table_->file_mutex);
    }
    TableLock(const TableLock &) = delete;
    TableLock &operator=(const TableLock &) = delete;
    void hold(Table *table) {
        if (table_ || !table) return;
        pthread_mutex_lock(&table->file_mutex);
        table_ = table;
    }
    bool holds() const { return table_ != nullptr; }

  private:
    Table *table_ = nullptr;
};

// A mutex that the thread holding it may take again: both locks above are
// of this kind.
void init_recursive_mutex(pthread_mutex_t *mutex);

}  // namespace lg_resolve
