// A table file renamed over by a rewrite in another process (compaction,
// deletion, sorting in place, renumbering): this process's descriptor and
// mapping still show the old file, whole, until it moves to the new one
// here.  Map_table moves when the table is counted or mapped, and the
// local-mode lock after it is taken, since a lock on the old file locks
// nothing anyone else still uses.  A reader stays on the old file of a
// change over several tables that is not finished yet (change_files.h).
#include <sys/mman.h>
#include <unistd.h>

#include "p_resolve.h"
#include "storage/change_files.h"
#include "storage/close_in_background.h"
#include "storage/p_storage.h"

namespace lg_storage {

bool same_file(int fd, const char *path) {
    struct stat open_file, named;
    return fstat(fd, &open_file) == 0 && stat(path, &named) == 0 && open_file.st_ino == named.st_ino &&
           open_file.st_dev == named.st_dev;
}

bool table_file_replaced(const Table *table) {
    if (table->fd < 0 || !table->path) return false;
    struct stat open_file, named_file;
    // A path that names nothing now leaves the table on the file it has:
    // a table removed under it reads as it was.
    if (stat(table->path, &named_file) != 0 || fstat(table->fd, &open_file) != 0) return false;
    return named_file.st_ino != open_file.st_ino || named_file.st_dev != open_file.st_dev;
}

bool read_file_replaced(const Table *table) {
    if (!table_file_replaced(table)) return false;
    const std::string before = file_before_change(table->path, table->name);
    return before.empty() || !same_file(table->fd, before.c_str());
}

int reopen_table_file(Database *database, Table *table, TableFile which) {
    lg_resolve::TableLock lock(table);
    const size_t old_size = table->size;
    if (table->data && table->size != 0 && !table->rel->transient) munmap(table->data, table->size);
    lg_resolve::store_release(table->data, static_cast<char *>(nullptr));
    lg_resolve::store_relaxed(table->size, size_t{0});
    lg_resolve::store_relaxed(table->count, 0L);
    if (table->fd >= 0) {
        // The lock a close would let go of goes now, as the close would
        // have done; the last descriptor of a large replaced file may be
        // slow to close, and nothing here waits for it.
        lock_whole(table->fd, F_ULOCK);
        close_in_background(table->fd, old_size);
    }
    table->fd = -1;
    return open_table_file(database, table, 0, which);
}

}  // namespace lg_storage
