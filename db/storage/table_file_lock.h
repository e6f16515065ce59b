// The owner of one table's file lock in its database's locking mode.  The
// lock is released exactly once, on every path, by whoever took it; an
// append made under it is handed the owner (add_record) and leaves it held,
// so no call ever lets go of a lock it did not take.  (The healing of a
// torn append takes the bare lock itself: it runs inside a remap, where
// _dblock's own remap in nfs mode would recurse.)
#pragma once

#include "p_resolve.h"

namespace lg_storage {

// Whether a lock is taken in locking mode none too.  That mode guards no
// table, except those whose values must never repeat: the lastid counters
// and the line numbers of remarks (lock_in_mode_none).
enum class InModeNone { skip, lock };

class TableFileLock {
  public:
    TableFileLock(Database *database, Table *table, InModeNone none = InModeNone::skip)
        : database_(database), table_(table), none_(none) {}
    ~TableFileLock() { release(); }
    TableFileLock(const TableFileLock &) = delete;
    TableFileLock &operator=(const TableFileLock &) = delete;

    // Takes the lock (_dblock), then brings the mapping up to date so that
    // records other processes appended are seen.  An in-memory table, and
    // one with no file, have nothing to lock: true, with nothing held; so
    // has mode none, unless the lock is one taken there too and the table
    // is open for writing (on a file system without locks that is said
    // once, and nothing is held).
    // false after registering why; a lock taken before the remap failed
    // stays held until release.
    bool take();
    // take, after making the table's file when it has none yet (the lock
    // lies on the file); a file that can't be made leaves nothing to lock.
    bool take_making_file();
    // Takes the lock alone, for an append that finds the file's end itself.
    bool take_without_remap();
    // take_making_file for a change over several tables, which settles
    // what another writer left unfinished before it takes its tables'
    // locks and looks again once it holds them all (table_set_change.h).
    // The other takes, when the table is part of a change a writer left
    // unfinished, let go of the lock, finish or undo the change under the
    // locks of all its tables (settle_change.h) and take it again.
    bool take_in_change();
    // Releases the lock when held: 0, or dbINVALID after registering why.
    int release();

    bool held() const { return held_; }
    const Table *table() const { return table_; }

  private:
    bool lockable() const;
    bool lock(bool settle);

    Database *database_;
    Table *table_;
    InModeNone none_;
    bool held_ = false;
    bool held_in_mode_none_ = false;  // released by unlock_in_mode_none
};

}  // namespace lg_storage
