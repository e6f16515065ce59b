// Opening a table's file by the database's open mode: read-write or
// read-only, created on demand for a database opened "r+", or left absent
// (an empty table) when it does not exist and may not be made; the file a
// change over several tables replaces while that change is unfinished.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "storage/change_files.h"
#include "storage/p_storage.h"

namespace {

using lg_storage::kWriteFlags;
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC;

bool opened_for_writing(const Database *database) {
    return database->openperm && std::strcmp(database->openperm, "r+") == 0;
}

// Opens path by the database's open mode into table, read-only when it
// may not be written; 0, or dbINVALID after registering why.
int open_existing(Table *table, const char *path, bool rw) {
    if (rw) {
        const int fd = reopen(path, kWriteFlags, 0);
        if (fd >= 0) {
            table->fd = fd;
            table->writeable = 1;
            return 0;
        }
    }
    const int fd = reopen(path, kReadFlags, 0);
    if (fd < 0) {
        elog_log(1, rw ? "Can't open table '%s'\n" : "Can't open table %s\n", path);
        return dbINVALID;
    }
    table->fd = fd;
    table->writeable = 0;
    return 0;
}

}  // namespace

namespace lg_storage {

int open_table_file(Database *database, Table *table, int createflag, TableFile which) {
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

    // While a change over several tables is recorded whole and not yet
    // finished, readers read the files it replaces, kept under a second
    // name: never some tables before it and some after.
    std::string before;
    if (which == TableFile::as_read) before = file_before_change(table->path, table->name);
    const char *path = before.empty() ? table->path : before.c_str();

    struct stat st;
    if (restat(path, &st) != 0) {
        if (errno != ENOENT) {
            elog_log(1, "Can't stat table %s\n", path);
            return dbINVALID;
        }
        errno = 0;
        if (!before.empty()) return open_table_file(database, table, createflag, which);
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
        elog_log(0, "%s is not a plain file.\n", path);
        return dbINVALID;
    }
    if (open_existing(table, path, rw) != 0) return dbINVALID;
    if (which == TableFile::as_read && before.empty()) {
        // A change recorded whole between the look above and the open may
        // have renamed its new file in already: the old one is read.
        const std::string now = file_before_change(table->path, table->name);
        if (!now.empty() && !lg_storage::same_file(table->fd, now.c_str())) {
            reclose(table->fd);
            table->fd = -1;
            return open_existing(table, now.c_str(), rw);
        }
    }
    return 0;
}

}  // namespace lg_storage

extern "C" {

int attempt_open_table(Database *database, Table *table, int createflag) {
    return lg_storage::open_table_file(database, table, createflag, lg_storage::TableFile::as_read);
}

}  // extern "C"
