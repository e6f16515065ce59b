// dbadd and dbaddnull: appending one record to a table, in memory or at the
// end of its file under the table lock, with the file remapped before the
// lock is released so the caller sees the new record at once.  Threads of
// one process append one at a time, under the table's own lock.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "p_host.h"
#include "p_resolve.h"
#include "storage/p_storage.h"
#include "storage/small_buffer.h"
#include "storage/text_check.h"

namespace {

// Records shorter than this are staged on the stack.
constexpr size_t kStackRecord = 4096;

// The file part of an append: n staged records (stage_record) written at
// the file's end with one write under the file lock, and the file
// remapped before the lock is let go so the caller sees the new records at
// once.  Under `held` when it holds the lock (left held), else under a
// lock of its own.  The first new record's number, or dbINVALID; *in_file
// as write_at_end says.
long append_to_file(Database *database, Table *table, const char *staged, long n, lg_storage::TableFileLock *held,
                    bool *in_file) {
    *in_file = false;
    lg_storage::TableFileLock own(database, table);
    const bool handed = held && held->held() && held->table() == table;
    if (!handed && !own.take_without_remap()) return dbINVALID;
    const long number = lg_storage::append_records(database, table, staged, n, in_file);
    if (number < 0) return dbINVALID;
    if (own.release() != 0) return dbINVALID;
    return number;
}

// The table db names, ready to be appended to, into reach: resolved, and
// its file made (or its memory given) when it has no data yet, all under
// appending, which then holds the table's lock.  false after registering
// why.
bool reach_table(Dbptr db, lg_resolve::Resolved &reach, lg_resolve::TableLock &appending) {
    if (lg_resolve::resolve(db, reach) != dbTABLE_LEVEL || !reach.table) {
        elog_log(0, "dbadd requires db pointer to table\n");
        return false;
    }
    appending.hold(reach.table);
    if (!lg_resolve::table_data(reach.table)) {
        if (map_table(reach.database, reach.relation, 1) != 0) {
            elog_log(0, "Can't create table %s\n", okstr(reach.table->path));
            return false;
        }
        if (lg_resolve::resolve(db, reach) != dbTABLE_LEVEL || !reach.table) return false;
        if (!lg_resolve::table_data(reach.table) && lg_resolve::load_relaxed(reach.table->size) != 0) return false;
    }
    return true;
}

// Whether table may be appended to; registers why not.
bool table_appendable(const Table *table) {
    if (table->writeable) return true;
    if (table->fd >= 0)
        elog_log(0, "Table %s is opened read-only and cannot be updated\n", table->path);
    else
        elog_log(0, "Table %s does not exist and database was opened read-only\n", table->name);
    return false;
}

// Offers the records of table up to `last` to every index it holds: each
// index is brought up to that record.
void offer_to_indexes(Dbptr db, Table *table, long last) {
    Dbptr added{db.database, db.table, dbALL, last};
    applyarr(table->index_arr, [](const char *name, void *index, void *at) {
        add2index(const_cast<char *>(name), static_cast<Dbindex *>(index), static_cast<Dbptr *>(at));
    }, &added);
}

// dbadd, under the caller's file lock when it hands one (null: none).
long add_under(Dbptr db, char *record, lg_storage::TableFileLock *held) {
    db.field = dbALL;
    db.record = dbALL;
    lg_resolve::Resolved reach;
    lg_resolve::TableLock appending;
    if (!reach_table(db, reach, appending)) return dbINVALID;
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
    if (!table_appendable(table) || !lg_storage::record_appendable(record, relation)) return dbINVALID;

    long number;
    if (relation->transient) {
        number = transient_append(table, record);
    } else {
        const size_t record_size = static_cast<size_t>(relation->size);
        lg_storage::SmallBuffer<kStackRecord + 1> staged(record_size, "temp");
        lg_storage::stage_record(relation, record, staged.get());
        bool in_file = false;
        number = append_to_file(database, table, staged.get(), 1, held, &in_file);
    }
    if (number >= 0 && offer) offer_to_indexes(db, table, number);
    return number;
}

}  // namespace

namespace lg_storage {

long add_records(Dbptr db, const char *records, long n, long *added) {
    *added = 0;
    db.field = dbALL;
    db.record = dbALL;
    lg_resolve::Resolved reach;
    lg_resolve::TableLock appending;
    if (n <= 0 || !reach_table(db, reach, appending)) return dbINVALID;
    Database *database = reach.database;
    Relation *relation = reach.relation;
    Table *table = reach.table;
    if (!table_appendable(table)) return dbINVALID;
    const size_t size = static_cast<size_t>(relation->size);
    auto record = [&](long i) { return records + static_cast<size_t>(i) * size; };

    // The records up to the first one refused, whose refusal is said once
    // those before it are appended, as its own append would come after
    // theirs.
    long allowed = 0;
    const int mark = elog_mark();
    while (allowed < n && record_appendable(record(allowed), relation)) allowed++;
    elog_flush(0, mark);

    long first = dbINVALID, written = 0;
    if (relation->transient) {
        for (; written < allowed; written++) {
            const long number = transient_append(table, record(written));
            if (number < 0) break;
            if (written == 0) first = number;
        }
    } else if (allowed > 0) {
        std::vector<char> staged(size * static_cast<size_t>(allowed));
        for (long i = 0; i < allowed; i++) stage_record(relation, record(i), staged.data() + (record(i) - records));
        // The messages of a batch that can't be written are those of its
        // records' own appends, made one by one below up to one that fails.
        const int before = elog_mark();
        bool in_file = false;
        first = append_to_file(database, table, staged.data(), allowed, nullptr, &in_file);
        if (first >= 0) {
            written = allowed;
        } else if (!in_file) {
            elog_flush(0, before);
            for (; written < allowed; written++) {
                const char *one = staged.data() + (record(written) - records);
                const long number = append_to_file(database, table, one, 1, nullptr, &in_file);
                if (number < 0) break;
                if (written == 0) first = number;
            }
        }
    }
    if (written > 0) offer_to_indexes(db, table, first + written - 1);
    *added = written;
    if (written == allowed && allowed < n) record_appendable(record(allowed), relation);
    return written > 0 ? first : dbINVALID;
}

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
