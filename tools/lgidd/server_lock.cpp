// The server lock (server_lock.h).  A lockf-style record lock on a file of
// its own beside the database, not on the counter file, which the server
// rewrites and renames at start (a lock on the old file would lock
// nothing), and which a second server may not even share.  The lock lives
// with the process: a server killed by any means lets go of it, so a lock
// file left behind never keeps the next server from starting.
#include "server_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace lgidd {

namespace {

// What a lock file holds at most: "PID HOST\n".
constexpr size_t kHolderText = 320;

std::string real_path(const std::string &path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved)) return resolved;
    // A database that is no file yet: its directory's real path.
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!realpath(dir.c_str(), resolved)) return path;
    return std::string(resolved) + (std::strcmp(resolved, "/") == 0 ? "" : "/") + base;
}

std::string failure(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Who holds the lock, from what the holder wrote, else from the lock.
std::string holder(int fd) {
    char text[kHolderText + 1];
    const ssize_t n = pread(fd, text, kHolderText, 0);
    std::string shown;
    for (ssize_t i = 0; i < n && text[i] != '\n'; i++)
        shown += std::isprint(static_cast<unsigned char>(text[i])) ? text[i] : '?';
    const size_t blank = shown.find(' ');
    if (!shown.empty() && blank != std::string::npos)
        return "pid " + shown.substr(0, blank) + " on host " + shown.substr(blank + 1);
    struct flock held{};
    held.l_type = F_WRLCK;
    held.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &held) == 0 && held.l_type != F_UNLCK) return "pid " + std::to_string(held.l_pid);
    return "another process";
}

}  // namespace

std::string server_lock_path(const std::string &database) { return real_path(database) + ".lgidd.lock"; }

bool hold_server_lock(const std::string &database, std::string &why) {
    const std::string path = server_lock_path(database);
    // Never through a link, nor anything but a plain file.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        why = failure("can't open the server lock file", path);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "the server lock file " + path + " is not a regular file";
        close(fd);
        return false;
    }
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;  // the whole file, however long
    if (fcntl(fd, F_SETLK, &lock) != 0) {
        if (errno == EAGAIN || errno == EACCES)
            why = "database " + database + " has an id server already: " + holder(fd) + " holds " + path;
        else
            why = failure("can't lock the server lock file", path);
        close(fd);
        return false;
    }
    char host[256] = "";
    if (gethostname(host, sizeof host - 1) != 0 || !*host) std::strcpy(host, "unknown");
    const std::string text = std::to_string(getpid()) + " " + host + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        why = failure("can't write the server lock file", path);
        close(fd);
        return false;
    }
    // The descriptor stays open, and the lock held, for the process's life.
    return true;
}

}  // namespace lgidd
