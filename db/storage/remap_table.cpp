// Remapping a table file whose length changed: waiting out another process's
// half-written append, refusing a length that stays broken, and mapping the
// whole file shared (writable when the table is).
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "p_resolve.h"
#include "storage/p_storage.h"

namespace {

constexpr int kTries = 100;           // waits for a whole number of records
constexpr double kPause = 0.01;       // seconds between them
constexpr time_t kQuietSeconds = 59;  // a file this long untouched is not mid-append

}  // namespace

extern "C" {

int remap_table(Database *database, Table *table, struct stat *st) {
    int result = 0;
    if (table->data) {
        if (munmap(table->data, table->size) != 0) {
            elog_log(0, "Couldn't munmap %s\n", table->path);
            result = dbINVALID;
        }
        lg_resolve::store_release(table->data, static_cast<char *>(nullptr));
    }
    lg_resolve::store_relaxed(table->size, size_t{0});
    lg_resolve::store_relaxed(table->count, 0L);

    const size_t record_size = table->rel->size > 0 ? static_cast<size_t>(table->rel->size) : 1;
    size_t length = static_cast<size_t>(st->st_size);
    size_t count = length / record_size;
    // With locking on, the lock tells a writer still appending from debris
    // left by one that died: waiting for it settles which.
    int healed = 0;
    if (count * record_size != length) {
        healed = lg_storage::heal_torn_append(database, table, st);
        if (healed < 0) healed = 0;  // registered; the length is refused below
        length = static_cast<size_t>(st->st_size);
        count = length / record_size;
    }
    if (healed == 0 && count * record_size != length && !lg_storage::length_refused_before(*st)) {
        for (int i = 0; i < kTries; i++) {
            if (fstat(table->fd, st) != 0) {
                elog_log(1, "stat of '%s' failed!\n", table->path);
                return dbINVALID;
            }
            length = static_cast<size_t>(st->st_size);
            count = length / record_size;
            if (count * record_size == length) break;
            if (std::time(nullptr) - st->st_mtime > kQuietSeconds) break;
            snooze(kPause);
        }
    }
    if (count * record_size != length) {
        lg_storage::note_length_refused(*st);
        table->writeable = 0;
        close(table->fd);
        table->fd = -1;
        elog_complain(1, "Table '%s' has invalid length %lu.\n", table->path, static_cast<unsigned long>(length));
        if (database->locks == DB_LOCKS_NONE)
            elog_complain(0,
                          "If more than one process is writing to this database,\n"
                          "  **please** turn on locking in the descriptor file.");
        return dbINVALID;
    }

    lg_resolve::store_relaxed(table->size, length);
    if (length == 0) return result;

    int prot = PROT_READ | (table->writeable ? PROT_WRITE : 0);
    void *data = mmap(nullptr, length, prot, MAP_SHARED, table->fd, 0);
    if (data == MAP_FAILED) {
        // size stays, so that callers see a table whose records can't be
        // reached (and the next map_table tries again); count stays 0, so
        // that no record pointer is made from the missing mapping.
        const int why = errno;
        const bool nfs = database->locks == DB_LOCKS_LOCAL && is_nfs(table->dir) == 1;
        errno = why;
        if (nfs)
            elog_log(0, "DBLOCKS is local, but the filesystem for %s is nfs", table->path);
        else
            elog_log(1, "Can't mmap table '%s'.\n", table->path);
        return dbINVALID;
    }
    // The count first: a reader that sees the mapping sees its records.
    lg_resolve::store_relaxed(table->count, static_cast<long>(count));
    lg_resolve::store_release(table->data, static_cast<char *>(data));
    return result;
}

}  // extern "C"
