// Whole records written at the end of a table file under its lock: the one
// write of dbadd's append, and of checked insertion in batches, which
// appends all the records it accepted in one write.  A kill during that
// write leaves whole records of the batch followed at most by part of one,
// which the next writer or reader moves aside (heal_torn_append.cpp).
#include <unistd.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "p_host.h"
#include "storage/p_storage.h"

namespace {

// A short write is undone by truncating the file back; that is tried this
// many times, a second apart.
constexpr long kTruncateTries = 5;

}  // namespace

namespace lg_storage {

long write_at_end(Database *database, Table *table, const char *bytes, size_t length, const char *shown,
                  bool *in_file) {
    *in_file = false;
    const size_t record_size = static_cast<size_t>(table->rel->size);
    off_t end = lseek(table->fd, 0, SEEK_END);
    // A writer that died mid-append since this one last mapped the file
    // left part of a record at its end: move it aside before adding.
    struct stat st;
    if (end > 0 && static_cast<size_t>(end) % record_size != 0 &&
        lg_storage::heal_torn_append(database, table, &st) > 0)
        end = lseek(table->fd, 0, SEEK_END);
    if (end < 0) {
        elog_log(1, "lseek fails in dbadd on %s.\n", table->path);
        return dbINVALID;
    }
    const ssize_t written = write(table->fd, bytes, length);
    if (written != static_cast<ssize_t>(length)) {
        elog_log(1, "Can't write record '%s' to table %s\n", shown, table->path);
        for (long attempt = 0; attempt < kTruncateTries && ftruncate(table->fd, end) != 0; attempt++) {
            elog_log(1, "Can't truncate table %s to length %ld, attempt #%ld", table->path, static_cast<long>(end),
                     attempt);
            snooze(1.0);
        }
        return dbINVALID;
    }
    *in_file = true;
    // Records appended by other processes since this one last looked count too.
    const long number = static_cast<long>(static_cast<size_t>(end) / record_size);

    if (database->locks != DB_LOCKS_NONE && fsync(table->fd) != 0) {
        elog_log(1, "Couldn't fsync table %s\n", table->path);
        // The records are in the file all the same: map them, so that the
        // count never runs ahead of the mapping.
        map_table(database, table->rel, 0);
        return dbINVALID;
    }
    if (map_table(database, table->rel, 0) != 0) return dbINVALID;
    return number;
}

void stage_record(const Relation *relation, const char *record, char *out) {
    const size_t size = static_cast<size_t>(relation->size);
    std::memcpy(out, record, size);
    // A pure view's row is its pointers alone: no separator may land in it.
    const char recsep = relation->direct ? relation->recsep : '\0';
    if (recsep && size > 0) out[size - 1] = recsep;
}

long append_records(Database *database, Table *table, const char *records, long n, bool *in_file) {
    *in_file = false;
    const size_t size = static_cast<size_t>(table->rel->size);
    if (n <= 0 || size == 0) return dbINVALID;
    // Shown only when the write fails, as its first record.
    const std::string first(records, size);
    return write_at_end(database, table, records, size * static_cast<size_t>(n), first.c_str(), in_file);
}

}  // namespace lg_storage
