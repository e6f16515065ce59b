// The two halves of an index build that run on worker threads: making the
// keys of a table's records, split among workers by record, and sorting
// them, btsort's tree of halves with its top levels on workers.  Either
// runs on the calling thread alone, as it always did, for a small table or
// with DBNOTHREADS set.
#pragma once

#include <cstdint>

#include "p_db.h"

namespace lg_keys {

// Below how many records a worker of its own is not worth its start, for
// each half, and for the passes of dbsort and dbgroup over what they read.
// Tests lower them to put tiny tables on many workers; changed only while
// no index is being built and no sort or group runs.
struct KeyWorkSizes {
    long least_keys;   // records whose keys one worker makes at least
    long least_sort;   // keys one worker sorts at least
    long least_rows;   // entries of an index one of dbsort's workers makes rows of
    long least_group;  // records one of dbgroup's workers compares
};
extern KeyWorkSizes key_work_sizes;

enum class KeysMade {
    made,
    cut_off,    // the deadline passed between two chunks: the keys are partly made
    abandoned,  // a worker could not be waited for: keys and jig may still be in use
};

// Makes the keys of records [0, count) of db's table with jig into keys
// (count keys of jig->size bytes, in record order), each exactly the key
// dbmake_key makes.  Plain fields of a table's own records are read in
// place (a number in its plain form where it lies, a text copied), a chunk
// of records under one arming of the bus-error guard; any other key, and
// any record whose chunk faulted, is made by dbmake_key.  Every worker
// looks at deadline (views/deadline.h; 0: none) before each chunk of
// kDeadlineChunk records.
KeysMade make_keys(Dbptr db, Dbjig *jig, long count, char *keys, int64_t deadline);

// Sorts the n keys of size bytes at base into the order of compare(priv,
// a, b), exactly as btsort orders them (it is btsort's tree of halves,
// its leaves and the merges of a level run on workers at once): equal
// keys keep their order, and even a comparison that is no order (a NaN)
// gives the entries btsort would.  false when a worker could not be
// waited for: base and priv may still be in use and must be kept for good.
bool sort_keys(char *base, long n, long size, void *priv, int (*compare)(void *priv, const void *a, const void *b));

}  // namespace lg_keys
