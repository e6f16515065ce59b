// Dropping a table's mapping and file so that the next look reads the file
// afresh: what nfs locking needs, since a network file system keeps no
// mapping coherent between hosts.
#include <sys/mman.h>
#include <unistd.h>

#include "storage/p_storage.h"

extern "C" {

void unmap_table(Database *database, Table *table) {
    lg_resolve::TableLock lock(table);
    if (table->data && table->size != 0) {
        if (munmap(table->data, table->size) != 0)
            elog_complain(1, "lock routines couldn't munmap '%s'\n", okstr(table->path));
        // Changes made through the mapping sit in the page cache of the
        // descriptor's file; push them out before letting go of it.
        if (table->fd >= 0 && fdatasync(table->fd) != 0)
            elog_complain(1, "fdatasync %s failed in lock routines", okstr(table->path));
    }
    lg_resolve::store_relaxed(table->size, size_t{0});
    lg_resolve::store_relaxed(table->count, 0L);
    lg_resolve::store_release(table->data, static_cast<char *>(nullptr));
    if (table->fd >= 0 && reclose(table->fd) != 0)
        elog_complain(1, "close(%s) failed in lock routines", okstr(table->path));
    table->fd = -1;
    map_table(database, table->rel, 1);
}

}  // extern "C"
