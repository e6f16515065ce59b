// dbadd and dbaddnull: appending one record to a table, in memory or at the
// end of its file under the table lock, with the file remapped before the
// lock is released so the caller sees the new record at once.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "p_host.h"
#include "storage/p_storage.h"
#include "storage/text_check.h"

namespace {

// Records up to this size are staged on the stack.
constexpr size_t kStackRecord = 4096;
// A short write is undone by truncating the file back; that is tried this
// many times, a second apart.
constexpr long kTruncateTries = 5;

// The record staged for its one write, with its separator, on the stack
// when it is small.
class StagedRecord {
  public:
    StagedRecord(const char *record, size_t size, char recsep) : size_(size) {
        text_ = size < sizeof small_ ? small_ : static_cast<char *>(lg_malloc(size + 10, "temp"));
        std::memcpy(text_, record, size);
        if (recsep && size > 0) text_[size - 1] = recsep;
        text_[size] = '\0';
    }
    ~StagedRecord() {
        if (text_ != small_) std::free(text_);
    }
    StagedRecord(const StagedRecord &) = delete;
    StagedRecord &operator=(const StagedRecord &) = delete;
    const char *text() const { return text_; }
    size_t size() const { return size_; }

  private:
    char small_[kStackRecord + 1];
    char *text_;
    size_t size_;
};

// Releases the lock on a failed append; the failure already registered
// is what the caller reports.
long fail_unlocked(Database *database, Table *table) {
    _dbunlock(database, table);
    return dbINVALID;
}

// The file part of an append, between lock and unlock.  The new record's
// number, or dbINVALID with the lock released.
long append_to_file(Database *database, Table *table, const char *record) {
    const size_t record_size = static_cast<size_t>(table->rel->size);
    // A pure view's row is its pointers alone: no separator may land in it.
    StagedRecord staged(record, record_size, table->rel->direct ? table->rel->recsep : '\0');

    if (_dblock(database, table) != 0) return dbINVALID;
    off_t end = lseek(table->fd, 0, SEEK_END);
    // A writer that died mid-append since this one last mapped the file
    // left part of a record at its end: move it aside before adding.
    struct stat st;
    if (end > 0 && static_cast<size_t>(end) % record_size != 0 &&
        lg_storage::heal_torn_append(database, table, &st) > 0)
        end = lseek(table->fd, 0, SEEK_END);
    if (end < 0) {
        elog_log(1, "lseek fails in dbadd on %s.\n", table->path);
        return fail_unlocked(database, table);
    }
    const ssize_t written = write(table->fd, staged.text(), staged.size());
    if (written != static_cast<ssize_t>(staged.size())) {
        elog_log(1, "Can't write record '%s' to table %s\n", staged.text(), table->path);
        for (long attempt = 0; attempt < kTruncateTries && ftruncate(table->fd, end) != 0; attempt++) {
            elog_log(1, "Can't truncate table %s to length %ld, attempt #%ld", table->path, static_cast<long>(end),
                     attempt);
            snooze(1.0);
        }
        return fail_unlocked(database, table);
    }
    // Records appended by other processes since this one last looked count too.
    const long number = static_cast<long>(static_cast<size_t>(end) / record_size);

    if (database->locks != 0 && fsync(table->fd) != 0) {
        elog_log(1, "Couldn't fsync table %s\n", table->path);
        // The record is in the file all the same: map it, so that the
        // count never runs ahead of the mapping.
        map_table(database, table->rel, 0);
        return fail_unlocked(database, table);
    }
    if (map_table(database, table->rel, 0) != 0) return fail_unlocked(database, table);
    if (_dbunlock(database, table) != 0) return dbINVALID;
    return number;
}

}  // namespace

extern "C" {

long dbadd(Dbptr db, char *record) {
    db.field = dbALL;
    db.record = dbALL;
    Database *database;
    Relation *relation;
    Table *table;
    if (dbresolve(db, &database, &relation, &table, nullptr, nullptr, nullptr) != dbTABLE_LEVEL || !table) {
        elog_log(0, "dbadd requires db pointer to table\n");
        return dbINVALID;
    }
    if (!table->data) {
        if (map_table(database, relation, 1) != 0) {
            elog_log(0, "Can't create table %s\n", okstr(table->path));
            return dbINVALID;
        }
        if (dbresolve(db, &database, &relation, &table, nullptr, nullptr, nullptr) != dbTABLE_LEVEL || !table)
            return dbINVALID;
        if (!table->data && table->size != 0) return dbINVALID;
    }

    if (!record) {
        if (!table->scratch) {
            elog_log(0, "Expecting to add scratch record to %s, but scratch record doesn't exist.\n",
                     okstr(table->path));
            return dbINVALID;
        }
        record = table->scratch;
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
        number = append_to_file(database, table, record);
    }
    // The keys subsystem will offer the record to the table's in-memory
    // indexes here (none but a record equal to the null record); until it
    // exists no table holds an index.
    return number;
}

long dbaddnull(Dbptr db) {
    db.field = dbALL;
    db.record = dbNULL;
    if (dbget(db, nullptr) != 0) return dbINVALID;
    return dbadd(db, nullptr);
}

}  // extern "C"
