// The owner of a table's file lock (table_file_lock.h): _dblock and
// _dbunlock paired once for every path through the code that took it.
#include "storage/p_storage.h"
#include "storage/table_rewrite.h"

namespace lg_storage {

bool TableFileLock::lockable() const { return table_ && !table_->rel->transient && table_->fd >= 0; }

bool TableFileLock::take_without_remap() {
    if (held_ || !lockable()) return true;
    if (database_->locks == DB_LOCKS_NONE) {
        // A table that can't be written is left to fail on the write with
        // its usual message; lockf wants a descriptor open for writing.
        if (none_ == InModeNone::skip || !table_->writeable) return true;
        const int rc = lock_in_mode_none(database_, table_);
        if (rc < 0) return false;
        held_ = held_in_mode_none_ = rc == 0;
        return true;
    }
    if (_dblock(database_, table_) != 0) return false;
    held_ = true;
    // Nobody rewrites the table while the lock is held here: what a dead
    // rewriter left is debris.
    if (database_->locks != DB_LOCKS_NONE) remove_stale_rewrite(table_);
    return true;
}

bool TableFileLock::take() {
    if (held_ || !lockable()) return true;
    if (!take_without_remap()) return false;
    return map_table(database_, table_->rel, 0) == 0;
}

bool TableFileLock::take_making_file() {
    if (table_ && !table_->rel->transient && table_->fd < 0) map_table(database_, table_->rel, 1);
    return take();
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
