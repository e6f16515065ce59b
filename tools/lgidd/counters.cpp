// The counter log.  A value is appended and synced to disk before it is
// answered, so whatever the server answered is in the file after a crash;
// a line cut short by a crash was never answered and is ignored.  The file
// only ever holds values that were, or may have been, handed out, and the
// largest per name wins, so a restart never hands one out again.
#include "counters.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace lgidd {

namespace {

// Keeps named counters in an append-only log and hands out their next values. open merges the old
// log, parsed by read_log, with the floor it is given, writes the result to a new file, renames
// that over the old one and opens it for appending. next may be called only after open has
// succeeded; under a mutex it appends the new value, syncs it and only then updates the map and
// returns. One failed append stops all further values.
bool write_all(int fd, const std::string &text) {
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string system_error(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// One whole line of the log into values, when it reads as "NAME VALUE".
void read_line(const std::string &text, std::map<std::string, long> &values) {
    std::istringstream line(text);
    std::string name, value, extra;
    if (!(line >> name >> value) || (line >> extra)) return;
    char *stop = nullptr;
    errno = 0;
    const long v = std::strtol(value.c_str(), &stop, 10);
    if (errno != 0 || !stop || *stop != '\0' || v < 0) return;
    auto [at, fresh] = values.emplace(name, v);
    if (!fresh && at->second < v) at->second = v;
}

}  // namespace

bool read_log(const std::string &path, std::map<std::string, long> &values, std::string &why) {
    values.clear();
    // Not blocking on a fifo; a device or fifo is refused before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return true;
        why = system_error("can't read the counter file", path);
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "the counter file " + path + " is not a regular file";
        close(fd);
        return false;
    }
    std::string line;
    long number = 1;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = system_error("can't read the counter file", path);
            close(fd);
            return false;
        }
        if (n == 0) break;
        for (ssize_t i = 0; i < n; i++) {
            if (buf[i] == '\n') {
                read_line(line, values);
                line.clear();
                number++;
            } else if (line.size() == kMaxCounterLine) {
                why = "the counter file " + path + " is no counter file: its line " + std::to_string(number) +
                      " is longer than " + std::to_string(kMaxCounterLine) + " bytes";
                close(fd);
                return false;
            } else {
                line += buf[i];
            }
        }
    }
    close(fd);
    return true;  // a last line without its newline was never answered
}

bool Counters::open(const std::string &path, const std::map<std::string, long> &floor, std::string &why) {
    path_ = path;
    if (!read_log(path, values_, why)) return false;
    for (const auto &[name, value] : floor) {
        auto [at, fresh] = values_.emplace(name, value);
        if (!fresh && at->second < value) at->second = value;
    }
    std::string compact;
    for (const auto &[name, value] : values_) compact += name + " " + std::to_string(value) + "\n";
    // Made anew, never written through whatever was left at its name.
    const std::string temporary = path + ".new";
    if (unlink(temporary.c_str()) != 0 && errno != ENOENT) {
        why = system_error("can't remove", temporary);
        return false;
    }
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = system_error("can't create", temporary);
        return false;
    }
    if (!write_all(fd, compact) || fsync(fd) != 0) {
        why = system_error("can't write", temporary);
        close(fd);
        return false;
    }
    close(fd);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        why = system_error("can't rename to", path);
        return false;
    }
    const int dir = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) {
        why = system_error("can't open", path);
        return false;
    }
    return true;
}

Counters::~Counters() {
    if (fd_ >= 0) close(fd_);
}

long Counters::next(const std::string &name, long floor, const Ceiling &ceiling, std::string &why) {
    std::lock_guard<std::mutex> serial(mutex_);
    if (broken_) {
        why = "the counter log " + path_ + " could not be written; restart the server";
        return -1;
    }
    auto at = values_.find(name);
    if (at == values_.end()) {
        why = "no counter for '" + name + "'";
        return -1;
    }
    // Above what the catalogue holds now too: an id added there with an
    // explicit value moves the counter past it.
    const long last = std::max(at->second, floor);
    if (last >= ceiling.value) {
        if (last == LONG_MAX)
            why = "its counter is at " + std::to_string(last) + ": the next value would overflow";
        else
            why = "the next value, " + std::to_string(last + 1) + ", would be past " + std::to_string(ceiling.value) +
                  ", " + ceiling.what;
        return -1;
    }
    const long value = last + 1;
    if (!write_all(fd_, name + " " + std::to_string(value) + "\n") || fdatasync(fd_) != 0) {
        why = system_error("can't log to", path_);
        broken_ = true;
        return -1;
    }
    at->second = value;
    return value;
}

}  // namespace lgidd
