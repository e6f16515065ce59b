// The message file of a database: 8192 bytes beside its descriptor, mapped
// shared into every process that asks.  A missing or wrong-sized file is
// made anew under a private name and moved into place, never cut in place,
// so that a process still mapping the old one never faults on it.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lg/db.h"
#include "p_host.h"
#include "storage/replace_file.h"

namespace {

constexpr size_t kAreaSize = 8192;
constexpr size_t kNameMax = 1023;
const char *const kSuffix = ".MSGFILE";

// The permissions a new file gets before the umask: readable by all,
// writable by the group that shares the database.
constexpr mode_t kMode = 0664;

// Puts a new zeroed file at name.  A missing file is linked into place,
// so that of two processes making it at once the second keeps the first's
// file and both share one area (moved into place where the file system
// has no links); a file of the wrong size is replaced.  true when the
// file at name is now one of the right size, *made when it is ours.
bool make_file(const char *name, bool existed, bool *made) {
    lg_storage::ReplacementFile file(name);
    if (!file.open(kMode)) {
        elog_log(1, "Can't create '%s'\n", name);
        return false;
    }
    static const char zeros[kAreaSize] = {};
    if (file.write(zeros, kAreaSize) != kAreaSize) {
        elog_log(1, "Can't write to '%s'\n", name);
        return false;
    }
    if (!file.close()) {
        elog_log(1, "Can't close '%s'\n", name);
        return false;
    }
    *made = true;
    if (!existed) {
        if (file.place()) return true;
        if (errno == EEXIST) {
            *made = false;
            return true;
        }
        if (errno != EPERM && errno != ENOTSUP) {
            elog_log(1, "Can't create '%s'\n", name);
            return false;
        }
    }
    if (!file.replace()) {
        elog_log(1, "Can't create '%s'\n", name);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

char *waitfile(Dbptr db) {
    char *path = nullptr;
    if (dbquery(db, dbDATABASE_FILENAME, &path) < 0 || !path) {
        elog_log(0, "waitfile: no database to name a message file for\n");
        return nullptr;
    }
    std::string name = std::string(path) + kSuffix;
    if (name.size() > kNameMax) {
        elog_log(0, "waitfile: message file name of %s is longer than %zu characters\n", path, kNameMax);
        return nullptr;
    }
    return lg_strdup(name.c_str(), "waitfile");
}

int *map_waitfile(Dbptr db, char **fp, int quiet) {
    *fp = waitfile(db);
    const char *name = *fp;
    if (!name) return nullptr;

    struct stat st;
    const bool existed = stat(name, &st) == 0;
    if (existed) {
        if (!S_ISREG(st.st_mode)) {
            errno = 0;
            elog_log(1, "%s is not a regular file", name);
            return nullptr;
        }
        if (access(name, W_OK) != 0) {
            elog_log(1, "permissions do not allow writing to %s", name);
            return nullptr;
        }
    }
    if (!existed || static_cast<size_t>(st.st_size) != kAreaSize) {
        if (existed)
            elog_complain(0, "%s has wrong size %ld, recreating message file", name, static_cast<long>(st.st_size));
        bool made = false;
        if (!make_file(name, existed, &made)) return nullptr;
        if (made && !quiet) elog_notify(0, "created new message file '%s'\n", name);
    }

    const int fd = open(name, O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        elog_log(1, "Can't open '%s'\n", name);
        return nullptr;
    }
    void *area = mmap(nullptr, kAreaSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (area == MAP_FAILED) {
        elog_log(1, "Can't memory map waitfile '%s'\n", name);
        close(fd);
        return nullptr;
    }
    close(fd);
    return static_cast<int *>(area);
}

int *remap_waitfile(Dbptr db, int *lock, char **fp) {
    if (munmap(lock, kAreaSize) != 0) elog_complain(1, "couldn't unmap original waitfile");
    return map_waitfile(db, fp, 1);
}

}  // extern "C"
