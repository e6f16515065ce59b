// dbadd and dbaddnull: appending one record to a table, in memory or at the
// end of its file under the table lock, with the file remapped before the
// lock is released so the caller sees the new record at once.  Threads of
// one process append one at a time, under the table's own lock.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "p_host.h"
#include "p_resolve.h"
#include "storage/p_storage.h"
#include "storage/small_buffer.h"
#include "storage/text_check.h"

namespace {

// Records shorter than this are staged on the stack.
constexpr size_t kStackRecord = 4096;

// The file part of an append: the record written at the file's end under
// the file lock, and the file remapped before the lock is let go so the
// caller sees the new record at once.  Under `held` when it holds the lock
// (left held), else under a lock of its own.  The new record's number, or
// dbINVALID.
long append_to_file(Database *database, Table *table, const char *record, lg_storage::TableFileLock *held) {
    const size_t record_size = static_cast<size_t>(table->rel->size);
    lg_storage::SmallBuffer<kStackRecord + 1> staged(record_size, "temp");
    lg_storage::stage_record(table->rel, record, staged.get());
    staged.get()[record_size] = '\0';

    lg_storage::TableFileLock own(database, table);
    const bool handed = held && held->held() && held->table() == table;
    if (!handed && !own.take_without_remap()) return dbINVALID;
    bool in_file = false;
    const long number = lg_storage::write_at_end(database, table, staged.get(), record_size, staged.get(), &in_file);
    if (number < 0) return dbINVALID;
    if (own.release() != 0) return dbINVALID;
    return number;
}

// dbadd, under the caller's file lock when it hands one (null: none).
long add_under(Dbptr db, char *record, lg_storage::TableFileLock *held) {
    db.field = dbALL;
    db.record = dbALL;
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbTABLE_LEVEL || !reach.table) {
        elog_log(0, "dbadd requires db pointer to table\n");
        return dbINVALID;
    }
    lg_resolve::TableLock appending(reach.table);
    if (!lg_resolve::table_data(reach.table)) {
        if (map_table(reach.database, reach.relation, 1) != 0) {
            elog_log(0, "Can't create table %s\n", okstr(reach.table->path));
            return dbINVALID;
        }
        if (lg_resolve::resolve(db, reach) != dbTABLE_LEVEL || !reach.table) return dbINVALID;
        if (!lg_resolve::table_data(reach.table) && lg_resolve::load_relaxed(reach.table->size) != 0)
            return dbINVALID;
    }
    Database *database = reach.database;
    Relation *relation = reach.relation;
    Table *table = reach.table;

    bool offer = true;  // to the table's indexes, unless it is the null record
    if (!record) {
        record = lg_resolve::load_acquire(table->scratch);
        if (!record) {
            elog_log(0, "Expecting to add scratch record to %s, but scratch record doesn't exist.\n",
                     okstr(table->path));
            return dbINVALID;
        }
        char *null = lg_resolve::load_acquire(relation->null);
        offer = !null || std::memcmp(record, null, static_cast<size_t>(relation->size)) != 0;
    }
    if (!table->writeable) {
        if (table->fd >= 0)
            elog_log(0, "Table %s is opened read-only and cannot be updated\n", table->path);
        else
            elog_log(0, "Table %s does not exist and database was opened read-only\n", table->name);
        return dbINVALID;
    }

    // The record separator is put in by the append; the rest must be text.
    const size_t checked = static_cast<size_t>(relation->size) - (relation->recsep ? 1 : 0);
    if (!lg_storage::records_text_allowed(record, checked, relation)) return dbINVALID;

    long number;
    if (relation->transient) {
        number = transient_append(table, record);
    } else {
        number = append_to_file(database, table, record, held);
    }
    if (number >= 0 && offer) {
        Dbptr added{db.database, db.table, dbALL, number};
        applyarr(table->index_arr, [](const char *name, void *index, void *at) {
            add2index(const_cast<char *>(name), static_cast<Dbindex *>(index), static_cast<Dbptr *>(at));
        }, &added);
    }
    return number;
}

}  // namespace

namespace lg_storage {

long add_record(Dbptr db, char *record, TableFileLock &held) { return add_under(db, record, &held); }

int start_new_record(Dbptr null_db, lg_resolve::TableLock &appending) {
    // The Table is made first, when the pointer names one, so that its lock
    // is held before its scratch record is touched; the copy says what is
    // wrong with a pointer that names none.
    Database *database = lg_resolve::database_at(null_db.database);
    appending.hold(table_made(database, lg_resolve::relation_at(database, null_db.table)));
    return dbget(null_db, nullptr);
}

}  // namespace lg_storage

extern "C" {

long dbadd(Dbptr db, char *record) { return add_under(db, record, nullptr); }

long dbaddnull(Dbptr db) {
    db.field = dbALL;
    db.record = dbNULL;
    lg_resolve::TableLock appending;
    if (lg_storage::start_new_record(db, appending) != 0) return dbINVALID;
    return dbadd(db, nullptr);
}

}  // extern "C"
