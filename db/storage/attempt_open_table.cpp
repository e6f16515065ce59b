// Opening a table's file by the database's open mode: read-write or
// read-only, created on demand for a database opened "r+", or left absent
// (an empty table) when it does not exist and may not be made.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "storage/p_storage.h"

namespace {

using lg_storage::kWriteFlags;
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;

bool opened_for_writing(const Database *database) {
    return database->openperm && std::strcmp(database->openperm, "r+") == 0;
}

}  // namespace

extern "C" {

int attempt_open_table(Database *database, Table *table, int createflag) {
    // The schema compiler refuses such names; a relation made another way
    // still gets no file outside the database's directories.
    if (const char *fault = db_name_fault(table->name)) {
        char *shown = db_shown_name(table->name);
        elog_log(0, "table name '%s' %s: no file is opened or made for it\n", shown, fault);
        std::free(shown);
        return dbINVALID;
    }
    locate_table(database, table);
    const bool rw = opened_for_writing(database);

    struct stat st;
    if (restat(table->path, &st) != 0) {
        if (errno != ENOENT) {
            elog_log(1, "Can't stat table %s\n", table->path);
            return dbINVALID;
        }
        errno = 0;
        if (rw && createflag) {
            if (database->locks == DB_LOCKS_LOCAL && is_dir(table->dir) && is_nfs(table->dir) == 1) {
                elog_log(0, "DBLOCKS is set, but the filesystem for %s is nfs", table->path);
                return dbINVALID;
            }
            int fd = reopen(table->path, kWriteFlags | O_CREAT, 0664);
            if (fd < 0) {
                elog_log(1, "Couldn't create table %s\n", table->path);
                return dbINVALID;
            }
            table->fd = fd;
            table->writeable = 1;
            return 0;
        }
        // No file and none made now: an empty table, which a later add may
        // create when the database is writable and so is the directory.
        // Written only when it changes, as locate_table does.
        const long writeable = rw && access(table->dir, W_OK) == 0 ? 1 : 0;
        if (table->writeable != writeable) table->writeable = writeable;
        errno = 0;
        return 0;
    }
    if (!S_ISREG(st.st_mode)) {
        elog_log(0, "%s is not a plain file.\n", table->path);
        return dbINVALID;
    }

    if (rw) {
        int fd = reopen(table->path, kWriteFlags, 0);
        if (fd >= 0) {
            table->fd = fd;
            table->writeable = 1;
            return 0;
        }
        fd = reopen(table->path, kReadFlags, 0);
        if (fd < 0) {
            elog_log(1, "Can't open table '%s'\n", table->path);
            return dbINVALID;
        }
        table->fd = fd;
        table->writeable = 0;
        return 0;
    }
    int fd = reopen(table->path, kReadFlags, 0);
    if (fd < 0) {
        elog_log(1, "Can't open table %s\n", table->path);
        return dbINVALID;
    }
    table->fd = fd;
    table->writeable = 0;
    return 0;
}

}  // extern "C"
