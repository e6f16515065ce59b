// A table file replaced whole by a fresh one (table_rewrite.h): written
// beside it, synced, renamed over it, and taken over as the table's file
// with the lock held, so that another process's waiting append lands in
// the new file, never in the one the rename let go.
#include "storage/table_rewrite.h"

#include <limits.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "p_host.h"
#include "storage/close_in_background.h"
#include "storage/p_storage.h"
#include "storage/replace_file.h"

namespace {

// A single write moves at most this much; more goes in several.
constexpr size_t kMostPerWrite = size_t{1} << 30;
// Stretches of the old file at least this long are copied by the kernel.
constexpr size_t kInKernel = size_t{1} << 20;
// Records the caller makes are copied into a buffer this long and written
// with the rest when it fills, rather than one write each.
constexpr size_t kStaged = size_t{1} << 20;

}  // namespace

namespace lg_storage {

std::string rewrite_name(const char *path) {
    const std::string target = path ? path : "";
    const size_t slash = target.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    return dir + "." + base + ".rewrite";
}

void remove_stale_rewrite(Table *table) {
    if (table->rewrite_swept || !table->path) return;
    table->rewrite_swept = 1;
    unlink(rewrite_name(table->path).c_str());
}

TableRewrite::~TableRewrite() {
    const int saved = errno;
    if (fd_ >= 0) reclose(fd_);
    if (keep_ >= 0) reclose(keep_);
    if (opened_ && !placed_ && !kept_) unlink(fresh_.c_str());
    errno = saved;
}

bool TableRewrite::open() {
    struct stat st;
    if (table_->fd < 0 || fstat(table_->fd, &st) != 0) {
        elog_log(1, "Can't stat table '%s' to rewrite it\n", okstr(table_->path));
        return false;
    }
    if (fresh_.empty()) fresh_ = rewrite_name(table_->path);
    // One a rewriter left when it died goes first; made afresh, it is
    // nobody else's file.
    unlink(fresh_.c_str());
    fd_ = reopen(fresh_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        elog_log(1, "Can't make the new file '%s' to rewrite table '%s'\n", fresh_.c_str(), okstr(table_->path));
        return false;
    }
    opened_ = true;
    // The owner only where the process may give it; the group and mode
    // then follow the table's.
    if (fchown(fd_, st.st_uid, st.st_gid) != 0 && fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) errno = 0;
    keep_ = reopen(fresh_.c_str(), kWriteFlags, 0);
    if (fchmod(fd_, st.st_mode & 07777) != 0 || keep_ < 0) {
        elog_log(1, "Can't prepare the new file '%s' to rewrite table '%s'\n", fresh_.c_str(), okstr(table_->path));
        return false;
    }
    return true;
}

bool TableRewrite::write_out(const char *bytes, size_t n) {
    while (n > 0) {
        const size_t part = std::min(n, kMostPerWrite);
        if (write_all(fd_, bytes, part) != part) {
            elog_log(1, "Can't write the new file '%s' to rewrite table '%s'\n", fresh_.c_str(), okstr(table_->path));
            return false;
        }
        bytes += part;
        n -= part;
    }
    return true;
}

bool TableRewrite::flush() {
    if (pieces_.empty()) return true;
    const ssize_t done = writev(fd_, pieces_.data(), static_cast<int>(pieces_.size()));
    if (done < 0 && errno != EINTR) {
        elog_log(1, "Can't write the new file '%s' to rewrite table '%s'\n", fresh_.c_str(), okstr(table_->path));
        return false;
    }
    // What a short write left goes piece by piece.
    size_t skip = done < 0 ? 0 : static_cast<size_t>(done);
    for (const iovec &piece : pieces_) {
        if (skip >= piece.iov_len) {
            skip -= piece.iov_len;
            continue;
        }
        if (!write_out(static_cast<const char *>(piece.iov_base) + skip, piece.iov_len - skip)) return false;
        skip = 0;
    }
    pieces_.clear();
    pending_ = 0;
    staged_.clear();
    return true;
}

bool TableRewrite::add(const char *bytes, size_t n) {
    // Neighbours in the old file are one piece.
    if (!pieces_.empty() && static_cast<const char *>(pieces_.back().iov_base) + pieces_.back().iov_len == bytes &&
        pieces_.back().iov_len + n <= kMostPerWrite) {
        pieces_.back().iov_len += n;
    } else {
        if (pieces_.size() == IOV_MAX && !flush()) return false;
        pieces_.push_back(iovec{const_cast<char *>(bytes), n});
    }
    pending_ += n;
    return pending_ < kMostPerWrite || flush();
}

bool TableRewrite::copy_in_kernel(off_t from, size_t n) {
    if (!flush()) return false;
    while (n > 0) {
        const ssize_t done = copy_file_range(table_->fd, &from, fd_, nullptr, std::min(n, kMostPerWrite), 0);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        n -= static_cast<size_t>(done);
    }
    return true;
}

bool TableRewrite::copy_records(long first, long n) {
    const size_t size = static_cast<size_t>(table_->rel->size);
    const size_t bytes = n > 0 ? static_cast<size_t>(n) * size : 0;
    // A long stretch is copied by the kernel from file to file, sparing
    // the pass through this process's memory, where the file system can
    // (the mapping is of the same pages, so it reads the same bytes).
    if (bytes >= kInKernel && in_kernel_) {
        const off_t from = static_cast<off_t>(static_cast<size_t>(first) * size);
        const off_t start = lseek(fd_, 0, SEEK_CUR);
        if (start >= 0) {
            if (copy_in_kernel(from, bytes)) return true;
            // Not on this file system: the stretch goes the ordinary way.
            const bool refused = errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP;
            if (!refused || ftruncate(fd_, start) != 0 || lseek(fd_, start, SEEK_SET) != start) {
                elog_log(1, "Can't copy table '%s' to the new file '%s'\n", okstr(table_->path), fresh_.c_str());
                return false;
            }
            in_kernel_ = false;
        }
    }
    const char *from = table_->data + static_cast<size_t>(first) * size;
    for (size_t left = bytes; left > 0;) {
        const size_t part = std::min(left, kMostPerWrite);
        if (!add(from, part)) return false;
        from += part;
        left -= part;
    }
    return true;
}

bool TableRewrite::copy_each(const long *records, size_t n) {
    const size_t size = static_cast<size_t>(table_->rel->size);
    for (size_t i = 0; i < n; i++)
        if (!add(table_->data + static_cast<size_t>(records[i]) * size, size)) return false;
    return true;
}

bool TableRewrite::write_records(const char *bytes, size_t n) {
    if (n > kStaged) return flush() && write_out(bytes, n);
    // The buffer never grows past what was reserved, so the pieces that
    // point into it stay where they are until the flush empties it.
    if (staged_.capacity() < kStaged) {
        if (!flush()) return false;
        staged_.reserve(kStaged);
    }
    if (staged_.size() + n > kStaged && !flush()) return false;
    const size_t at = staged_.size();
    staged_.insert(staged_.end(), bytes, bytes + n);
    return add(staged_.data() + at, n);
}

bool TableRewrite::seal() {
    const char *path = okstr(table_->path);
    if (!flush()) return false;
    if (fdatasync(fd_) != 0) {
        elog_log(1, "Can't sync the new file '%s' to rewrite table '%s'\n", fresh_.c_str(), path);
        return false;
    }
    // Closed before the lock is taken: closing a descriptor lets go of
    // every lock the process holds on its file.
    const int written = fd_;
    fd_ = -1;
    if (reclose(written) != 0) {
        elog_log(1, "Can't close the new file '%s' to rewrite table '%s'\n", fresh_.c_str(), path);
        return false;
    }
    return true;
}

bool TableRewrite::place() {
    const char *path = okstr(table_->path);
    // Under local locking the lock lies on the file itself: the new file
    // is locked before it has its name, so that no process can take it
    // while this one finishes.
    if (database_->locks == DB_LOCKS_LOCAL && lock_whole(keep_, F_LOCK) != 0) {
        elog_log(1, "Can't lock the new file '%s' to rewrite table '%s'\n", fresh_.c_str(), path);
        return false;
    }
    if (rename(fresh_.c_str(), table_->path) != 0) {
        elog_log(1, "Can't rename '%s' over table '%s'\n", fresh_.c_str(), path);
        return false;
    }
    placed_ = true;
    return true;
}

bool TableRewrite::adopt() {
    lg_resolve::TableLock lock(table_);
    const size_t old_size = table_->size;
    if (table_->data && table_->size != 0) munmap(table_->data, table_->size);
    lg_resolve::store_release(table_->data, static_cast<char *>(nullptr));
    lg_resolve::store_relaxed(table_->size, size_t{0});
    lg_resolve::store_relaxed(table_->count, 0L);
    // Letting go of the lock on the old file wakes a process waiting
    // there, which finds the new file under the name and waits for its
    // lock; the old file itself may then close at leisure.
    if (database_->locks == DB_LOCKS_LOCAL) lock_whole(table_->fd, F_ULOCK);
    close_in_background(table_->fd, old_size);
    table_->fd = keep_;
    keep_ = -1;
    return map_table(database_, table_->rel, 0) == 0;
}

bool TableRewrite::commit() {
    if (!seal() || !place()) return false;
    sync_directory_of(table_->path);
    return adopt();
}

}  // namespace lg_storage
