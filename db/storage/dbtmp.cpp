// dbtmp: an anonymous scratch database in a private directory of its own
// under the temporary directory, gone with everything in it when the
// database is closed.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "p_host.h"
#include "p_resolve.h"

namespace {

// Makes a uniquely named directory, creates a database inside it and opens that for reading and
// writing. The parent directory is TMPDIR, or /tmp when that is unset or empty. Once the directory
// exists, each failure path removes it again; on success its path is kept in private_dir.
std::string temporary_directory() {
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

}  // namespace

extern "C" {

// Goes one level deep: a subdirectory makes unlinkat fail, and rmdir after it. Entries already
// gone count as removed, and one failure doesn't stop the rest.
int remove_private_dir(const char *dir) {
    int status = 0;
    if (DIR *d = opendir(dir)) {
        const int fd = dirfd(d);
        while (struct dirent *entry = readdir(d)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            if (unlinkat(fd, entry->d_name, 0) != 0 && errno != ENOENT) {
                elog_log(1, "Couldn't remove file %s/%s\n", dir, entry->d_name);
                status = dbINVALID;
            }
        }
        closedir(d);
    }
    if (rmdir(dir) != 0 && errno != ENOENT) {
        elog_log(1, "Couldn't remove temporary directory %s\n", dir);
        status = dbINVALID;
    }
    return status;
}

Dbptr dbtmp(char *schema) {
    std::string dir = temporary_directory() + "/lgdbXXXXXX";
    // mkdtemp fills in the X's within dir itself, so /tmp/lgdbaB3xYz leads to the name
    // /tmp/lgdbaB3xYz/#dbtaB3xYz.
    if (!mkdtemp(dir.data())) {
        elog_log(1, "Can't make a temporary directory in %s\n", temporary_directory().c_str());
        return dbinvalid();
    }
    // The directory is the process's alone, so the name needs no luck.
    std::string name = dir + "/#dbt" + dir.substr(dir.size() - 6);
    if (dbcreate(name.data(), schema, nullptr, nullptr, nullptr) != 0) {
        remove_private_dir(dir.c_str());
        return dbinvalid();
    }
    Dbptr db{};
    const int status = dbopen(name.data(), const_cast<char *>("r+"), &db);
    // Comes before the status check, so the file goes whether or not the open worked.
    unlink(name.c_str());
    if (status != 0) {
        remove_private_dir(dir.c_str());
        return db;
    }
    lg_resolve::Resolved reach;
    if (lg_resolve::resolve(db, reach) != dbDATABASE_LEVEL) {
        // private_dir isn't set yet, so the directory is removed explicitly after closing.
        dbclose(db);
        remove_private_dir(dir.c_str());
        return dbinvalid();
    }
    reach.database->private_dir = lg_strdup(dir.c_str(), "private_dir");
    return db;
}

}  // extern "C"
