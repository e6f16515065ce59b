// Thin wrappers over the file system calls that a signal can interrupt,
// and whole-file reading: mapfile hands out a file's contents as one
// terminated text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "p_host.h"

extern "C" {

int restat(const char *path, struct stat *st) {
    int rc;
    do rc = stat(path, st);
    while (rc < 0 && errno == EINTR);
    return rc;
}

int reopen(const char *path, int flags, mode_t mode) {
    int fd;
    do fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// close is not retried: on Linux the descriptor is released even when
// close reports EINTR, and a second close could hit a descriptor another
// thread has opened meanwhile.  EINTR therefore counts as success.
int reclose(int fd) {
    int rc = close(fd);
    if (rc < 0 && errno == EINTR) return 0;
    return rc;
}

ssize_t rewrite(int fd, const void *buf, size_t n) {
    const char *p = static_cast<const char *>(buf);
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, p + done, n - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (w == 0) {  // no progress and no error: stop rather than spin
            errno = EIO;
            return -1;
        }
        done += static_cast<size_t>(w);
    }
    return static_cast<ssize_t>(n);
}

off_t relseek(int fd, off_t offset, int whence) {
    off_t r;
    do r = lseek(fd, offset, whence);
    while (r < 0 && errno == EINTR);
    return r;
}

// The contents are read rather than mapped: a mapping of a file that
// another process truncates faults on access, and a file whose length is
// a multiple of the page size leaves no room for the terminating zero.
int mapfile(const char *path, char **text, size_t *size) {
    *text = nullptr;
    *size = 0;
    int fd = reopen(path, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        int e = errno;
        elog_log(1, "mapfile: can't open '%s'", path);
        errno = e;
        return -1;
    }
    struct stat st;
    size_t room = 4096;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        room = static_cast<size_t>(st.st_size) + 1;
    char *buf = static_cast<char *>(lg_malloc(room, "mapfile"));
    size_t n = 0;
    for (;;) {
        if (n + 1 >= room) {  // the file grew since fstat, or is not a plain file
            room *= 2;
            buf = static_cast<char *>(lg_realloc(buf, room, "mapfile"));
        }
        ssize_t r = read(fd, buf + n, room - 1 - n);
        if (r < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            elog_log(1, "mapfile: can't read '%s'", path);
            std::free(buf);
            reclose(fd);
            errno = e;
            return -1;
        }
        if (r == 0) break;
        n += static_cast<size_t>(r);
    }
    reclose(fd);
    buf[n] = '\0';
    *text = buf;
    *size = n;
    return 0;
}

void unmapfile(char *text, size_t) { std::free(text); }

}  // extern "C"
