// The table lock that brackets every change of a table file's length, in
// the database's locking mode: none, local (a lockf lock on the table file
// itself) or nfs (a lockf lock on a lock file, then a fresh mapping).  A
// table file renamed over by a rewrite is followed to the new file.
#include <unistd.h>

#include <cerrno>

#include "storage/p_storage.h"

namespace {

// Files renamed over the table, one after another, while it waits for the
// lock: a bound that only a table rewritten without pause could reach.
constexpr int kMoves = 1000;

}  // namespace

namespace lg_storage {

LockCall lockf_call = lockf;

// Locks or unlocks the whole of fd from offset 0 on, including what is
// appended later; a lock wait cut short by a signal is taken up again.
int lock_whole(int fd, int op) {
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (lseek(fd, 0, SEEK_SET) < 0) return -1;
    int rc;
    do {
        rc = lockf_call(fd, op, 0);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

// Makes the table's lock file when it has none yet; false when it can't be
// opened (the caller says so and goes on unlocked).
bool have_lock_file(Table *table) {
    if (table->lockfd >= 0) return true;
    if (!table->lockfile) table->lockfile = dblockname(table->path ? table->path : table->name);
    table->lockfd = mklockfile(table->lockfile);
    return table->lockfd >= 0;
}

int lock_replacing_file(Database *database, Table *table) {
    for (int moves = 0; table_file_replaced(table); moves++) {
        // The file at the path, not the one readers of an unfinished
        // change read: the lock lies on the table file.
        if (moves == kMoves || reopen_table_file(database, table, TableFile::as_named) != 0 || table->fd < 0 ||
            lock_whole(table->fd, F_LOCK) != 0) {
            if (moves == kMoves) errno = EAGAIN;
            elog_log(1, "Can't lock table '%s'\n", okstr(table->path));
            return dbINVALID;
        }
    }
    return 0;
}

}  // namespace lg_storage

using lg_storage::have_lock_file;
using lg_storage::lock_whole;
using lg_storage::note_table_lock;

extern "C" {

int _dblock(Database *database, Table *table) {
    if (database->locks == DB_LOCKS_LOCAL) {
        if (table->size != 0 && !table->data) return dbINVALID;
        if (lock_whole(table->fd, F_LOCK) != 0) {
            const int why = errno;
            // Only a file that is there can be asked about its file system.
            const bool nfs = table->path && is_present(table->path) && is_nfs(table->path) == 1;
            errno = why;
            if (nfs)
                elog_log(0, "DBLOCKS is set, but the table %s is nfs", table->path);
            else
                elog_log(1, "Can't lock table '%s'\n", okstr(table->path));
            return dbINVALID;
        }
        if (lg_storage::lock_replacing_file(database, table) != 0) return dbINVALID;
        note_table_lock(table, true);
        return 0;
    }
    if (database->locks == DB_LOCKS_NFS) {
        if (!have_lock_file(table)) {
            elog_log(0, "no lock file '%s' to lock", table->lockfile);
            return 0;
        }
        int result = 0;
        if (lock_whole(table->lockfd, F_LOCK) != 0) {
            elog_log(1, "_dblock can't lock lockfile '%s'\n", table->lockfile);
            result = dbINVALID;
        } else {
            note_table_lock(table, true);
        }
        // Another host may have changed the file: read it again.
        unmap_table(database, table);
        return result;
    }
    return 0;
}

int _dbunlock(Database *database, Table *table) {
    note_table_lock(table, false);
    if (database->locks == DB_LOCKS_LOCAL) {
        if (lock_whole(table->fd, F_ULOCK) != 0) {
            elog_log(1, "Can't unlock table '%s' fd=%d\n", okstr(table->path), table->fd);
            return dbINVALID;
        }
        return 0;
    }
    if (database->locks == DB_LOCKS_NFS) {
        if (!have_lock_file(table)) {
            elog_log(0, "no lock file '%s' to unlock", table->lockfile);
            return 0;
        }
        if (lock_whole(table->lockfd, F_ULOCK) != 0) {
            elog_log(1, "Can't unlock lockfile '%s' in _dbunlock fd=%d\n", table->lockfile, table->lockfd);
            return dbINVALID;
        }
        return 0;
    }
    return 0;
}

}  // extern "C"
