// What the view operators share: the names and counts of their operands,
// the split of a table's records among worker threads, the one-block
// append of the workers' rows to a result view, and the key merge of
// dbtbl2view.
#pragma once

#include <string>
#include <vector>

#include "p_resolve.h"

namespace lg_views {

// The table name of db's table, or "" when it names none.
std::string table_name(Dbptr db);

// Whether db's table is a view (its rows stored pointers).
bool is_view(Dbptr db);

// The record count of db's table; false when it can't be had.
bool record_count(Dbptr db, long *n);

// How the records [0, n) are divided among workers: each worker i gets
// [i * perthread, min((i + 1) * perthread, n)), perthread at least
// `least` (100 unless the caller's work per record is lighter); the last
// range may be empty.  maxthreads is twice the processor count, or 1 when
// DBNOTHREADS is set, which still makes two workers for `least` records
// or more, the second with an empty range.
struct WorkerSplit {
    long perthread = 0;
    long nthreads = 0;
    long start(long i) const { return i * perthread; }
    long end(long i, long n) const { return (i + 1) * perthread < n ? (i + 1) * perthread : n; }
};
WorkerSplit split_records(long n, long maxthreads, long least = 100);
long max_workers();

// Appends the rows of every list (record lists of the view's row size) to
// the transient table of view, in list order, growing its storage once.
// Registers `refusal` and appends nothing when view is not a transient
// table.  0, or dbINVALID.
int append_rows(Dbptr view, const std::vector<Tbl *> &rows, const char *refusal);
// The same of the workers' chunked rows (row_chunks.h), each emptied as
// it is copied.
class RowChunks;
int append_rows(Dbptr view, const std::vector<RowChunks *> &rows, const char *refusal);

// A new view over the one table named by db (field and record ignored),
// as dbsubset and dbsort make their results, with the size of its row in
// *row_bytes when asked; dbinvalid() (and no view) when either fails.
Dbptr view_over(Dbptr db, char *name, long *row_bytes = nullptr);

// dbjoin, whose cut-off message (deadline.h) names op: dbnojoin joins
// through it under its own name.
Dbptr join_for(const char *op, Dbptr db1, Dbptr db2, Tbl **keys1p, Tbl **keys2p, int outer, Tbl **nojoin,
               char *name);

}  // namespace lg_views

extern "C" {

// Merges the names of `old` into `into`: a name already there is skipped,
// names with "::" go last, the others before the first such name that
// `into` held.
void addtbl(Tbl *into, Tbl *old, int printflag);

}  // extern "C"
