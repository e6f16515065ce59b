// The lock that locking mode none still takes on the tables whose values
// must never repeat: the lastid counters and the line numbers of remarks.
// Without it two processes read the same counter and both hand out the
// next value, or add a second record for one id name.  It is the lockf
// lock on the table file of mode local, so processes of both modes on one
// database exclude each other too.
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "storage/p_storage.h"

namespace {

// The errors of a file system that keeps no locks (or of a lock server
// that is missing), rather than of this lock.
bool no_locks_here(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

std::atomic<bool> said_unlockable{false};

}  // namespace

namespace lg_storage {

int lock_in_mode_none(Database *database, Table *table) {
    if (lock_whole(table->fd, F_LOCK) != 0) {
        const int why = errno;
        if (no_locks_here(why)) {
            // Said at once and once: the call goes on and succeeds, as it
            // did before this lock was taken, and every later one would
            // only say it again.
            if (!said_unlockable.exchange(true))
                elog_complain(0, "Can't lock table '%s' (%s): its file system takes no locks, so ids and remark "
                              "lines are drawn unguarded and processes writing at once may repeat them; "
                              "give the database an id server (dbidserver) to keep its ids distinct",
                              okstr(table->path), std::strerror(why));
            return 1;
        }
        errno = why;
        elog_log(1, "Can't lock table '%s'\n", okstr(table->path));
        return dbINVALID;
    }
    if (lock_replacing_file(database, table) != 0) return dbINVALID;
    note_table_lock(table, true);
    return 0;
}

int unlock_in_mode_none(Table *table) {
    note_table_lock(table, false);
    if (lock_whole(table->fd, F_ULOCK) != 0) {
        elog_log(1, "Can't unlock table '%s' fd=%d\n", okstr(table->path), table->fd);
        return dbINVALID;
    }
    return 0;
}

}  // namespace lg_storage
