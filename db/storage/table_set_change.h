// A change over several tables of one database that a process killed at
// any instant leaves whole or not begun: every table's new records are
// written to a file of their own beside it and synced, the change is then
// recorded in one synced intent file, and only then are the new files put
// in place (renamed over the tables).  The files and their names are in
// change_files.h; the next writer finishes a change recorded whole, or
// undoes one whose intent is torn, before it uses the tables
// (settle_change.h), and readers meanwhile read the tables as they were
// before it (file_before_change).
//
// Use: lock every table the change reads or writes, read them, plan the
// tables whose files it replaces, write each one's new records through
// its rewrite, commit.  A change that goes before commit, or whose commit
// fails before the change is recorded whole, is undone: nothing it made
// is left.  One change at a time in a process.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "p_resolve.h"
#include "storage/change_files.h"
#include "storage/table_file_lock.h"
#include "storage/table_rewrite.h"

namespace lg_storage {

// The order in which a change over several tables takes their locks: by
// name, the lastid table last (so that, as checked insertion does it, a
// table's lock comes before lastid's).
bool locks_before(const Table *a, const Table *b);

// Called, when set, as each step of a change's writer is done: "locked",
// "planned", "written" (every new file sealed), "kept" (the old files
// linked), "recorded" (the intent whole), "placed" (once for each rename),
// "done" (the intent marked so) and "finished".  For tests that kill a writer at each step in turn; a
// process sets it for itself, before any change begins.
using ChangeStepHook = void (*)(const char *step);
void set_change_step_hook(ChangeStepHook hook);

class TableSetChange {
  public:
    // who names the call in the read-only refusal (may_change).
    TableSetChange(Database *database, const char *who) : database_(database), who_(who) {}
    ~TableSetChange();
    TableSetChange(const TableSetChange &) = delete;
    TableSetChange &operator=(const TableSetChange &) = delete;

    // Takes, in lock order, each table's own lock and its file lock (the
    // file made when the table has none), and holds them until the change
    // goes: no other writer, in this process or another, appends to them
    // meanwhile.  The tables are file tables of this database lying at one
    // place (change_files.h); a change that another writer left there is
    // settled first.  false after registering why, nothing held.
    bool lock(std::vector<Table *> tables);
    // Records the plan of the change: the tables, among those locked,
    // whose files it replaces; each gets its new file, written through
    // rewrite(table).  false after registering why.
    bool plan(std::vector<Table *> changed);
    // The rewrite of a table of the plan, opened; null for any other.
    TableRewrite *rewrite(const Table *table);
    // Seals every new file, keeps each old one under its second name,
    // records the change whole, renames the new files over the tables,
    // maps them here and removes what the change made.  false after
    // registering why: before the change was recorded whole, nothing is
    // changed; after it, what is left is the next writer's to finish.
    bool commit();

    const ChangePlace &place() const { return place_; }

  private:
    void release();
    void undo();

    struct Held {
        Table *table;
        std::unique_ptr<lg_resolve::TableLock> own;
        std::unique_ptr<TableFileLock> file;
    };

    Database *database_;
    const char *who_;
    ChangePlace place_;
    std::vector<Held> held_;  // in lock order
    std::vector<Table *> changed_;
    std::vector<std::unique_ptr<TableRewrite>> rewrites_;  // one for each of changed_
    int intent_ = -1;          // the intent file while this change is at work
    bool planned_ = false;     // the intent file is this change's
    bool linked_ = false;      // old files are linked under their second names
    bool recorded_ = false;    // the intent is whole: the change happens
};

}  // namespace lg_storage
