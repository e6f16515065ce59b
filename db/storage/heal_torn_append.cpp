// Healing a table file that ends in part of a record.  Under the table lock
// no writer can be in the middle of an append, so a partial tail seen then
// is what a writer left when it died mid-write: it is moved to a file of its
// own beside the table and the table is cut back to its whole records.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "storage/p_storage.h"

namespace {

// Names tried for the file that keeps a torn tail: path.torn-1, -2, ...
constexpr int kTornNames = 1000;

// The descriptor whose lock is the table lock in database's mode, or -1.
int lock_descriptor(const Database *database, Table *table) {
    if (database->locks == DB_LOCKS_LOCAL) return table->fd;
    if (database->locks == DB_LOCKS_NFS && lg_storage::have_lock_file(table)) return table->lockfd;
    return -1;
}

// Writes the bytes of a torn tail to a new file next to path, never over an
// earlier one.  The name used, or "" after registering why not.
std::string keep_tail(const char *path, const std::vector<char> &tail) {
    for (int k = 1; k <= kTornNames; k++) {
        std::string name = std::string(path) + ".torn-" + std::to_string(k);
        int fd = reopen(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            elog_log(1, "Can't make '%s' to keep the unfinished end of table %s", name.c_str(), path);
            return "";
        }
        const bool ok = write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size()) && fsync(fd) == 0;
        const int why = errno;
        reclose(fd);
        if (!ok) {
            errno = why;
            elog_log(1, "Can't write the unfinished end of table %s to '%s'", path, name.c_str());
            unlink(name.c_str());
            return "";
        }
        return name;
    }
    elog_log(0, "Can't keep the unfinished end of table %s: %s.torn-1 to -%d all exist", path, path, kTornNames);
    return "";
}

// With the lock held: cuts a partial last record off the file of table
// (moving it aside first).  *st receives the file's state afterwards.
bool cut_tail(Table *table, struct stat *st) {
    if (fstat(table->fd, st) != 0) {
        elog_log(1, "stat of '%s' failed!\n", table->path);
        return false;
    }
    const size_t record_size = static_cast<size_t>(table->rel->size);
    const size_t length = static_cast<size_t>(st->st_size);
    const size_t whole = length / record_size * record_size;
    if (whole == length) return true;  // the writer finished while we waited

    std::vector<char> tail(length - whole);
    if (pread(table->fd, tail.data(), tail.size(), static_cast<off_t>(whole)) != static_cast<ssize_t>(tail.size())) {
        elog_log(1, "Can't read the unfinished end of table %s", table->path);
        return false;
    }
    const std::string kept = keep_tail(table->path, tail);
    if (kept.empty()) return false;
    if (ftruncate(table->fd, static_cast<off_t>(whole)) != 0 || fsync(table->fd) != 0) {
        elog_log(1, "Can't cut table %s back to %lu bytes", table->path, static_cast<unsigned long>(whole));
        return false;
    }
    // Said at once: the call that met the tail goes on and succeeds, and the
    // file has changed under every process that reads it.
    elog_complain(0, "Table '%s' ended in %lu bytes of a record that was never finished; they were moved to '%s' "
                  "and the table keeps its %lu whole records.",
                  table->path, static_cast<unsigned long>(tail.size()), kept.c_str(),
                  static_cast<unsigned long>(whole / record_size));
    if (fstat(table->fd, st) != 0) {
        elog_log(1, "stat of '%s' failed!\n", table->path);
        return false;
    }
    return true;
}

}  // namespace

namespace lg_storage {

int heal_torn_append(Database *database, Table *table, struct stat *st) {
    if (database->locks != DB_LOCKS_LOCAL && database->locks != DB_LOCKS_NFS) return 0;
    if (!table->writeable || table->fd < 0 || !table->rel || table->rel->size <= 0) return 0;
    if (fcntl(table->fd, F_GETFL) < 0 || (fcntl(table->fd, F_GETFL) & O_ACCMODE) != O_RDWR) return 0;

    // Another thread of this process holding the lock may be mid-append:
    // the lock can't tell debris from its write.
    const Lock_holder holder = table_lock_holder(table);
    if (holder == Lock_holder::another_thread) return 0;
    const bool held = holder == Lock_holder::this_thread;
    const int fd = held ? -1 : lock_descriptor(database, table);
    if (!held) {
        if (fd < 0 || lock_whole(fd, F_LOCK) != 0) return 0;  // can't be sure nobody is writing: don't touch it
    }
    const bool ok = cut_tail(table, st);
    if (!held && lock_whole(fd, F_ULOCK) != 0) {
        elog_log(1, "Can't unlock table '%s' fd=%d\n", table->path, fd);
        return -1;
    }
    return ok ? 1 : -1;
}

}  // namespace lg_storage
