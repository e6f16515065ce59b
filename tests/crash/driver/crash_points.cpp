// The counted calls (crash_points.h): each definition counts its call, dies
// before it when that is the planned crash point, makes the call through
// the next definition of the name (dlsym RTLD_NEXT: the sanitizer
// runtime's interceptor, or the C library's), and dies after it when that
// is the plan.
#include "crash_points.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Plan {
    long at = 0;  // 0: count only
    bool after = false;
    // Stays -1 when no log is asked for, which entering takes as nothing to write.
    int log = -1;  // LG_CRASH_CALLS, opened for appending
};

// Said with raw system calls, since write itself is one of the counted.
[[noreturn]] void die(const char *message) {
    (void)!syscall(SYS_write, 2, message, std::strlen(message));
    // Leaves without exit handlers or a flush of stdio, so that no further counted call is made on
    // the way out.
    _exit(125);
}

const Plan &plan() {
    // The environment is read once, when the first counted call asks for the plan, and the
    // language makes other threads wait until it is complete. Changing the variables later in the
    // process has no effect.
    static const Plan p = [] {
        Plan made;
        // Calls are numbered from 1, so an `at` of 0 matches none of them and the process runs to
        // its end.
        if (const char *at = std::getenv("LG_CRASH_AT")) made.at = std::strtol(at, nullptr, 10);
        if (const char *when = std::getenv("LG_CRASH_WHEN")) {
            if (std::strcmp(when, "after") == 0)
                made.after = true;
            else if (std::strcmp(when, "before") != 0)
                die("crash points: LG_CRASH_WHEN is neither before nor after\n");
        }
        if (const char *calls = std::getenv("LG_CRASH_CALLS")) {
            // O_APPEND puts each line at the end of the file whoever else writes to it, and keeps
            // the lines of earlier processes. O_CLOEXEC keeps the descriptor out of programs the
            // process starts.
            made.log = static_cast<int>(
                syscall(SYS_openat, AT_FDCWD, calls, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
            if (made.log < 0) die("crash points: can't open LG_CRASH_CALLS\n");
        }
        return made;
    }();
    return p;
}

// Initialised at compile time, so a counted call made while other static objects are still being
// constructed finds a valid counter.
std::atomic<long> calls{0};

template <typename F>
F next_definition(const char *name) {
    // RTLD_NEXT searches the objects loaded after this one. A plain lookup of the name would find
    // the definition in this file again, and the call would recurse without end.
    void *found = dlsym(RTLD_NEXT, name);
    if (!found) die("crash points: no next definition of a counted call\n");
    return reinterpret_cast<F>(found);
}

// Counts a call and dies before it when planned; the call's number.
long entering(const char *name) {
    // getenv, the opening of the log and the write to it may all change errno, which the caller
    // may be holding from an earlier call.
    const int saved = errno;
    // fetch_add gives the old value, so the first call is number 1. Being atomic, it gives two
    // threads different numbers, and just one call can match the plan.
    const long k = calls.fetch_add(1) + 1;
    const Plan &p = plan();
    if (p.log >= 0) {
        char line[64];
        // The longest counted name has 15 characters and a long at most 19 digits, so a line takes
        // 36 bytes at most and n never exceeds the buffer.
        const int n = std::snprintf(line, sizeof line, "%ld %s\n", k, name);
        (void)!syscall(SYS_write, p.log, line, static_cast<size_t>(n));
    }
    // The line is logged before this test, so the last line of the log names the call that was
    // killed even when it never ran. SIGKILL can't be caught: no handler, destructor or flush
    // runs, and the other threads die too.
    if (p.at == k && !p.after) raise(SIGKILL);
    errno = saved;
    return k;
}

// Takes the number that entering returned instead of reading the counter, since other threads may
// have counted calls in between. The call's result plays no part: a failed call is died after as
// well.
void leaving(long k) {
    const Plan &p = plan();
    if (p.at == k && p.after) raise(SIGKILL);
}

// Makes the call `name` through its next definition, counted.
#define COUNTED(name, ...)                                                  \
    do {                                                                    \
        static const auto real = next_definition<decltype(&::name)>(#name); \
        const long k = entering(#name);                                     \
        const auto result = real(__VA_ARGS__);                              \
        const int saved = errno;                                            \
        leaving(k);                                                         \
        errno = saved;                                                      \
        return result;                                                      \
    } while (0)

}  // namespace

namespace crash {

// Goes straight to the kernel, past the write defined below, so it neither moves the count nor can
// be the crash point. With n of 0 it makes no call and returns true.
bool uncounted_write(int fd, const void *bytes, size_t n) {
    const char *p = static_cast<const char *>(bytes);
    while (n > 0) {
        const long w = syscall(SYS_write, fd, p, n);
        // Interrupted before anything was written: the same bytes are tried again.
        if (w < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, or the loop could go round for ever without
        // progress.
        if (w <= 0) return false;
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at
        // byte 4 with 6 left.
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Counted on entry, so a call still under way in another thread is included.
long counted_calls() { return calls.load(); }

}  // namespace crash

extern "C" {

// In each definition the next one is looked up on its first call and then kept. The errno of the
// real call is put back after leaving, so the caller sees the result and errno as if nothing stood
// between.
ssize_t write(int fd, const void *bytes, size_t n) { COUNTED(write, fd, bytes, n); }
ssize_t writev(int fd, const struct iovec *pieces, int count) { COUNTED(writev, fd, pieces, count); }
ssize_t pwrite(int fd, const void *bytes, size_t n, off_t at) { COUNTED(pwrite, fd, bytes, n, at); }
// The 64-bit names are symbols of their own, so each needs its definition here even where off_t is
// as wide.
ssize_t pwrite64(int fd, const void *bytes, size_t n, off64_t at) { COUNTED(pwrite64, fd, bytes, n, at); }
ssize_t pwritev(int fd, const struct iovec *pieces, int count, off_t at) { COUNTED(pwritev, fd, pieces, count, at); }
ssize_t pwritev64(int fd, const struct iovec *pieces, int count, off64_t at) {
    COUNTED(pwritev64, fd, pieces, count, at);
}
ssize_t pwritev2(int fd, const struct iovec *pieces, int count, off_t at, int flags) {
    COUNTED(pwritev2, fd, pieces, count, at, flags);
}
ssize_t pwritev64v2(int fd, const struct iovec *pieces, int count, off64_t at, int flags) {
    COUNTED(pwritev64v2, fd, pieces, count, at, flags);
}
// __THROW repeats the C library's own declaration, which a redefinition in C++ has to match. Those
// without it, such as write and fsync, are thread cancellation points and are declared without it.
int ftruncate(int fd, off_t length) __THROW { COUNTED(ftruncate, fd, length); }
int ftruncate64(int fd, off64_t length) __THROW { COUNTED(ftruncate64, fd, length); }
int truncate(const char *path, off_t length) __THROW { COUNTED(truncate, path, length); }
int truncate64(const char *path, off64_t length) __THROW { COUNTED(truncate64, path, length); }
int rename(const char *from, const char *to) __THROW { COUNTED(rename, from, to); }
int renameat(int from_dir, const char *from, int to_dir, const char *to) __THROW {
    COUNTED(renameat, from_dir, from, to_dir, to);
}
int renameat2(int from_dir, const char *from, int to_dir, const char *to, unsigned int flags) __THROW {
    COUNTED(renameat2, from_dir, from, to_dir, to, flags);
}
int link(const char *from, const char *to) __THROW { COUNTED(link, from, to); }
int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags) __THROW {
    COUNTED(linkat, from_dir, from, to_dir, to, flags);
}
int unlink(const char *path) __THROW { COUNTED(unlink, path); }
int unlinkat(int dir, const char *path, int flags) __THROW { COUNTED(unlinkat, dir, path, flags); }
int fsync(int fd) { COUNTED(fsync, fd); }
int fdatasync(int fd) { COUNTED(fdatasync, fd); }
int msync(void *at, size_t n, int flags) { COUNTED(msync, at, n, flags); }
ssize_t copy_file_range(int in, off64_t *in_at, int out, off64_t *out_at, size_t n, unsigned int flags) {
    COUNTED(copy_file_range, in, in_at, out, out_at, n, flags);
}

}  // extern "C"
