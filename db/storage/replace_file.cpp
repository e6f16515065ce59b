// The fresh file beside a target that replaces it whole (replace_file.h).
// Its name is hidden and unique to the process and attempt, and it is made
// exclusively, so two writers never share one.
#include "storage/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "p_host.h"

namespace {

// Shared by every ReplacementFile in the process, so two threads writing the same target still
// draw different numbers.
std::atomic<unsigned long> attempts{0};

// With target "db/x.site", pid 42 and counter 0 this gives "db/.x.site.42.0.new". Keeping the
// target's directory keeps link and rename within one filesystem.
std::string fresh_name(const std::string &target) {
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    char tail[64];
    std::snprintf(tail, sizeof tail, ".%ld.%lu.new", static_cast<long>(getpid()), attempts.fetch_add(1));
    return dir + "." + base + tail;
}

}  // namespace

namespace lg_storage {

void sync_directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    // "a/b" gives "a", "b" gives "." and "/b" gives "/", where a plain substr would leave an empty
    // path.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = reopen(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    fsync(fd);
    reclose(fd);
}

size_t write_all(int fd, const void *bytes, size_t n) {
    const char *p = static_cast<const char *>(bytes);
    size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied for the caller to report.
            if (w == 0) errno = EIO;
            break;
        }
        done += static_cast<size_t>(w);
    }
    return done;
}

ReplacementFile::~ReplacementFile() {
    // Cleanup after a failed step must not overwrite the errno the caller has yet to read.
    const int saved = errno;
    if (fd_ >= 0) reclose(fd_);
    if (!fresh_.empty()) unlink(fresh_.c_str());
    errno = saved;
}

bool ReplacementFile::open(mode_t mode) {
    for (int tries = 0; tries < 100; tries++) {
        std::string name = fresh_name(target_);
        fd_ = reopen(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            fresh_ = std::move(name);
            return true;
        }
        // Only a name already taken is worth another try, as the next one carries a new number.
        if (errno != EEXIST) return false;
    }
    return false;
}

size_t ReplacementFile::write(const void *bytes, size_t n) { return write_all(fd_, bytes, n); }

bool ReplacementFile::close() {
    const bool synced = fsync(fd_) == 0;
    const int saved = errno;
    const bool closed = reclose(fd_) == 0;
    // Cleared even when closing failed, or the destructor would close a number that may by then
    // belong to another file.
    fd_ = -1;
    if (!synced) errno = saved;
    return synced && closed;
}

bool ReplacementFile::place() {
    // Unlike rename, link fails when the target exists.
    if (link(fresh_.c_str(), target_.c_str()) != 0) return false;
    unlink(fresh_.c_str());
    fresh_.clear();
    sync_directory_of(target_);
    return true;
}

bool ReplacementFile::replace() {
    if (rename(fresh_.c_str(), target_.c_str()) != 0) return false;
    // The fresh name is gone now; on failure it stays set, and the destructor unlinks it.
    fresh_.clear();
    sync_directory_of(target_);
    return true;
}

}  // namespace lg_storage
