// The lock file that stands for a table under nfs locking: its name next to
// the table file, and opening it (made on first use, shared by all users).
#include <fcntl.h>

#include <cerrno>

#include "p_host.h"
#include "storage/p_storage.h"

extern "C" {

char *dblockname(const char *path) {
    char dir[LG_PATH_MAX], base[LG_PATH_MAX];
    parsepath(path, dir, base, nullptr);
    return strconcat(dir, "/.%", base, nullptr);
}

int mklockfile(const char *name) {
    struct stat st;
    if (restat(name, &st) != 0 && errno != ENOENT) elog_log(1, "Can't use the lock file '%s'", name);
    int fd = reopen(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) elog_log(1, "Can't open lock file '%s' for writing", name);
    return fd;
}

}  // extern "C"
