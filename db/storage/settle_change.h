// Finishing or undoing a change over several tables that its writer left
// unfinished (table_set_change.h), before anything else writes its tables.
// The next writer does it: one that takes the lock of a table the change
// includes (TableFileLock), or opens the database for writing (dbopen),
// or begins a change of its own there.
#pragma once

#include "p_resolve.h"
#include "storage/change_files.h"

namespace lg_storage {

enum class Settle {
    wait,      // for the locks of the change's tables, as long as they are held
    try_only,  // only when none of them is held now
};

// Finishes the change recorded at place when its intent is complete (its
// new files renamed over the tables, the intent marked done, the old files
// and the intent removed) or finished (the old files and the intent
// removed), or undoes it when the intent is torn (its new files, old files
// and intent removed), under the locks of its tables in its order, taken
// in the locking mode `locks`.  Those locks are open-file-description
// locks on descriptors of the settling's own (the lock file in nfs mode,
// the table file and its new file in local mode): they exclude every
// other holder, the threads of this process among them, and no close of
// the tables' own descriptors lets go of them; the caller holds no file
// lock of the change's tables.  true when no change is left at place;
// false when try_only found a lock held (nothing registered), or after
// registering why the change can't be settled (an intent of a form this
// library can't read, a file that can't be renamed or locked): the
// tables are then left as they are.  One settling at a time in a process.
bool settle_change(const ChangePlace &place, int locks, Settle how);

// The change recorded at place is this process's own and under way: a
// settling here leaves it alone.
void note_own_change(const ChangePlace &place, bool under_way);

// Whether table is part of a change recorded at its place (torn or whole)
// that no one has finished; an intent of a form this library can't read
// counts.  One stat when there is none.
bool in_unfinished_change(const Table *table);

}  // namespace lg_storage
