// The driver's check of its own injector: each counted call made once, in
// a fixed order, on files of a directory, each leaving a mark that shows
// whether it ran (a length, a name), and then one append through the
// library, whose calls must be counted too.  The injector's test kills it
// at each call and reads the marks.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdio>

#include "driver.h"

namespace crash {

int make_each_call(const Words &words) {
    if (words.size() != 1) return 2;
    const std::string dir = words[0], a = dir + "/a";
    const int fd = open(a.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || dir_fd < 0) return failure("opening the files");
    char one = 'x';
    iovec piece{&one, 1};
    bool ok = write(fd, &one, 1) == 1;                 // a: 1 byte
    ok = ok && writev(fd, &piece, 1) == 1;             // 2
    ok = ok && pwrite(fd, &one, 1, 2) == 1;            // 3
    ok = ok && pwrite64(fd, &one, 1, 3) == 1;          // 4
    ok = ok && pwritev(fd, &piece, 1, 4) == 1;         // 5
    ok = ok && pwritev64(fd, &piece, 1, 5) == 1;       // 6
    ok = ok && pwritev2(fd, &piece, 1, 6, 0) == 1;     // 7
    ok = ok && pwritev64v2(fd, &piece, 1, 7, 0) == 1;  // 8
    ok = ok && ftruncate(fd, 10) == 0;
    ok = ok && ftruncate64(fd, 11) == 0;
    ok = ok && truncate(a.c_str(), 12) == 0;
    ok = ok && truncate64(a.c_str(), 13) == 0;
    ok = ok && rename(a.c_str(), (dir + "/b").c_str()) == 0;
    ok = ok && renameat(dir_fd, "b", dir_fd, "c") == 0;
    ok = ok && renameat2(dir_fd, "c", dir_fd, "d", 0) == 0;
    ok = ok && link((dir + "/d").c_str(), (dir + "/e").c_str()) == 0;
    ok = ok && linkat(dir_fd, "d", dir_fd, "f", 0) == 0;
    ok = ok && unlink((dir + "/e").c_str()) == 0;
    ok = ok && unlinkat(dir_fd, "f", 0) == 0;
    ok = ok && fsync(fd) == 0;
    ok = ok && fdatasync(fd) == 0;
    void *mapped = ok ? mmap(nullptr, 13, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ok = ok && mapped != MAP_FAILED && msync(mapped, 13, MS_SYNC) == 0;
    const int g = ok ? open((dir + "/g").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    off64_t from = 0;
    ok = ok && g >= 0 && copy_file_range(fd, &from, g, nullptr, 13, 0) == 13;
    if (!ok) {
        std::perror("crash driver: a counted call failed");
        return 1;
    }
    // The library's calls go through the same definitions: one record
    // appended to a database of its own.
    FILE *descriptor = std::fopen((dir + "/lib").c_str(), "w");
    if (!descriptor || std::fputs("css3.0\n", descriptor) < 0 || std::fclose(descriptor) != 0) return 1;
    Dbptr t = open_table(dir, "lib.remark", "r+");
    if (t.table < 0) return 1;
    return dbaddv(t, nullptr, "commid", 1L, "lineno", 1L, "remark", "counted", nullptr) < 0 ? failure("dbaddv") : 0;
}

}  // namespace crash
