// The counter log.  A value is appended and synced to disk before it is
// answered, so whatever the server answered is in the file after a crash;
// a line cut short by a crash was never answered and is ignored.  The file
// only ever holds values that were, or may have been, handed out, and the
// largest per name wins, so a restart never hands one out again.
#include "counters.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

std::string file_text(const std::string &path, bool &missing) {
    missing = false;
    FILE *f = std::fopen(path.c_str(), "r");
    if (!f) {
        missing = errno == ENOENT;
        return {};
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string system_error(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

std::map<std::string, long> read_log(const std::string &text) {
    std::map<std::string, long> values;
    size_t start = 0;
    // Text after the last newline never enters the loop. The lines "arid 9" and "arid 7" give 9,
    // and an unended "orid 1" adds nothing.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::istringstream line(text.substr(start, end - start));
        std::string name, value, extra;
        if (!(line >> name >> value) || (line >> extra)) continue;
        char *stop = nullptr;
        errno = 0;
        const long v = std::strtol(value.c_str(), &stop, 10);
        if (errno != 0 || !stop || *stop != '\0' || v < 0) continue;
        auto [at, fresh] = values.emplace(name, v);
        if (!fresh && at->second < v) at->second = v;
    }
    return values;
}

bool Counters::open(const std::string &path, const std::map<std::string, long> &floor, std::string &why) {
    path_ = path;
    bool missing = false;
    const std::string old = file_text(path, missing);
    // An existing log that can't be read must stop the start; taken for empty, it would be
    // replaced below and its counters lost.
    if (old.empty() && !missing && access(path.c_str(), F_OK) == 0 && access(path.c_str(), R_OK) != 0) {
        why = system_error("can't read", path);
        return false;
    }
    values_ = read_log(old);
    // With 40 in the log and a floor of 55 the counter becomes 55 and next gives 56; a name in
    // only one of them is kept.
    for (const auto &[name, value] : floor) {
        auto [at, fresh] = values_.emplace(name, value);
        if (!fresh && at->second < value) at->second = value;
    }
    std::string compact;
    for (const auto &[name, value] : values_) compact += name + " " + std::to_string(value) + "\n";
    const std::string temporary = path + ".new";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        why = system_error("can't create", temporary);
        return false;
    }
    // Synced before the rename, so that after a crash the path doesn't name a file whose contents
    // never reached the disk.
    if (!write_all(fd, compact) || fsync(fd) != 0) {
        // Worded before close, which could change errno.
        why = system_error("can't write", temporary);
        close(fd);
        return false;
    }
    close(fd);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        why = system_error("can't rename to", path);
        return false;
    }
    // Syncing the directory makes the rename itself durable; a failure here is not treated as an
    // error.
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

long Counters::next(const std::string &name, std::string &why) {
    // Held across the write and the sync, so that concurrent callers get different values and
    // their lines don't mix.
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
    const long value = at->second + 1;
    if (!write_all(fd_, name + " " + std::to_string(value) + "\n") || fdatasync(fd_) != 0) {
        why = system_error("can't log to", path_);
        broken_ = true;
        return -1;
    }
    at->second = value;
    return value;
}

}  // namespace lgidd
