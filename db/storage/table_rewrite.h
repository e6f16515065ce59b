// A table's records rewritten whole or not at all.  The new records go to a
// fresh file beside the table, which is synced, renamed over the table file
// and then read as the table; a process that dies at any instant leaves the
// table file as it was before the change or as it is after it, never
// between, and readers in other processes go on reading the file they have
// until they next count the table or take its lock (map_table, _dblock).
//
// The fresh file has one fixed name for each table file (rewrite_name),
// written only under the table's lock, so one left by a writer that died is
// written over by the next rewrite and removed by the next process that
// takes the lock.  (A change over several tables names its fresh files
// itself and leaves what a dead writer left to the next writer, which
// finishes or undoes the change: table_set_change.h.)  The table's file
// mode and, where the process may, its owner and group are kept; a table whose directory can't be written can't
// be rewritten, and is left as it is.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <string>
#include <vector>

#include "p_resolve.h"

namespace lg_storage {

class TableRewrite {
  public:
    // The caller holds the table's lock (a TableChange) for the life of
    // the rewrite, and reads nothing through the table's mapping after a
    // commit but what map_table gives anew.  The fresh file is
    // rewrite_name(table's path) unless fresh names another.
    TableRewrite(Database *database, Table *table, std::string fresh = std::string())
        : database_(database), table_(table), fresh_(std::move(fresh)) {}
    // A rewrite not put in place removes its fresh file, unless kept.
    ~TableRewrite();
    TableRewrite(const TableRewrite &) = delete;
    TableRewrite &operator=(const TableRewrite &) = delete;

    // Makes the fresh file.  false after registering why.
    bool open();
    // Appends the records [first, first + n) of the table as mapped now.
    bool copy_records(long first, long n);
    // Appends the records numbered by records[0 .. n), in that order.
    bool copy_each(const long *records, size_t n);
    // Appends n bytes of records made by the caller, written before
    // this returns (the caller may reuse its buffer).
    bool write_records(const char *bytes, size_t n);
    // Syncs the fresh file, renames it over the table file (syncing the
    // directory) and makes it the table's file, locked when the caller's
    // lock lies on the file (local locking), and mapped.  false after
    // registering why; the table file is then the old one, unless only
    // the mapping of the new one failed.  seal, place, the directory
    // synced, then adopt.
    bool commit();

    // The steps of commit, for a change over several tables that seals
    // every fresh file before it puts any in place (table_set_change.h).
    // seal: the fresh file's records synced to the disk and its writing
    // descriptor closed.  place: the fresh file locked as the table's
    // lock lies (local locking) and renamed over the table file; the
    // directory is the caller's to sync.  adopt: the new file made the
    // table's file and mapped, the old one let go (which releases this
    // process's lock on it).  Each false after registering why.
    bool seal();
    bool place();
    bool adopt();
    // The fresh file stays when the rewrite goes: a recorded change that
    // could not be finished leaves it to the next writer.
    void keep_fresh() { kept_ = true; }

  private:
    // The appends are gathered, many pieces to a write.
    bool add(const char *bytes, size_t n);
    bool flush();
    bool write_out(const char *bytes, size_t n);
    bool copy_in_kernel(off_t from, size_t n);

    Database *database_;
    Table *table_;
    std::string fresh_;
    int fd_ = -1;    // the fresh file, written
    int keep_ = -1;  // the fresh file again, opened as a table file
    std::vector<iovec> pieces_;
    size_t pending_ = 0;      // bytes in pieces_
    std::vector<char> staged_;  // the caller's records in pieces_, until flushed
    bool in_kernel_ = true;   // copy_file_range not yet refused
    bool opened_ = false;  // the fresh file was made: it is this rewrite's
    bool placed_ = false;  // renamed over the table file
    bool kept_ = false;
};

// The fixed name of the fresh file that replaces table file path.
std::string rewrite_name(const char *path);
// Removes a fresh file a rewriter left when it died; the caller holds the
// table's lock.  Looked for once in each process for each table.
void remove_stale_rewrite(Table *table);

}  // namespace lg_storage
