// The owner of a table's file lock (table_file_lock.h): _dblock and
// _dbunlock paired once for every path through the code that took it, and
// a change over several tables that a dead writer left unfinished settled
// before the table is written.
#include "storage/p_storage.h"
#include "storage/settle_change.h"
#include "storage/table_rewrite.h"

namespace {

// Settlings in a row for one take: each finishes or undoes one change, so
// only changes begun and left again without pause could use them up.
constexpr int kSettlings = 100;

}  // namespace

namespace lg_storage {

bool TableFileLock::lockable() const { return table_ && !table_->rel->transient && table_->fd >= 0; }

bool TableFileLock::lock(bool settle) {
    if (held_ || !lockable()) return true;
    for (int settled = 0;; settled++) {
        if (database_->locks == DB_LOCKS_NONE) {
            // A table that can't be written is left to fail on the write
            // with its usual message; lockf wants a descriptor open for
            // writing.
            if (none_ != InModeNone::skip && table_->writeable) {
                const int rc = lock_in_mode_none(database_, table_);
                if (rc < 0) return false;
                held_ = held_in_mode_none_ = rc == 0;
            }
        } else {
            if (_dblock(database_, table_) != 0) return false;
            held_ = true;
            // Nobody rewrites the table while the lock is held here: what
            // a dead rewriter left is debris.
            remove_stale_rewrite(table_);
        }
        if (!settle || !in_unfinished_change(table_)) return true;
        // Its writer is gone, for it held this lock.  The settling takes
        // the locks of all the change's tables in its order, this one
        // among them, so this one is let go first.
        if (release() != 0 || settled == kSettlings ||
            !settle_change(ChangePlace::of_table(table_->path, table_->name), database_->locks, Settle::wait))
            return false;
        // The table file may be another now: read the one at the path.
        if (map_table(database_, table_->rel, 0) != 0) return false;
        if (!lockable()) return true;
    }
}

bool TableFileLock::take_without_remap() { return lock(true); }

bool TableFileLock::take() {
    if (held_ || !lockable()) return true;
    if (!take_without_remap()) return false;
    return map_table(database_, table_->rel, 0) == 0;
}

bool TableFileLock::take_making_file() {
    if (table_ && !table_->rel->transient && table_->fd < 0) map_table(database_, table_->rel, 1);
    return take();
}

bool TableFileLock::take_in_change() {
    if (table_ && !table_->rel->transient && table_->fd < 0) map_table(database_, table_->rel, 1);
    if (held_ || !lockable()) return true;
    if (!lock(false)) return false;
    return map_table(database_, table_->rel, 0) == 0;
}

int TableFileLock::release() {
    if (!held_) return 0;
    held_ = false;
    if (held_in_mode_none_) {
        held_in_mode_none_ = false;
        return unlock_in_mode_none(table_);
    }
    return _dbunlock(database_, table_);
}

}  // namespace lg_storage
