// The upper level of an index's search: copies of the entries that the first
// steps of a bisection of the index read, laid out breadth first (node k's
// children are nodes 2k and 2k + 1), so that the first steps of a search
// with a scattered key read a few cache lines of one small array instead of
// one line and one page of the whole index each.  A descent through the
// copy takes exactly the steps the bisection takes (the midpoints of the
// same intervals, the same comparisons), so that a search with it answers
// what the bisection answers, whatever the keys and the comparison.
//
// Lifetime: made on the first search of an index large enough to gain from
// it, kept in Dbindex.search_level, dropped by everything that changes the
// entries (an insert, a deletion, renumbering, envelopes made again) and by
// dbfree_index.  A level also records the list, block and count of entries
// it was copied from; one that no longer matches them (entries added or
// removed by hand) is never used.  Code that changes entries in place by
// hand, keeping their count, calls dbfix_envelope after it, as it must for
// the envelopes, which drops the level too.
//
// Threads: several threads may search one index at once; the first to find
// no level makes it under one process-wide lock while the others wait for
// it, and publishes it with a release store that the searches read with
// acquire, so that a level is made once and only ever read whole.  Dropping
// a level is a change of the index, which, like every other change of an
// index, must not meet a search of it from another thread.
#pragma once

#include "keys/p_sort.h"

namespace lg_keys {

struct SearchLevel {
    const Tbl *entries = nullptr;  // the list the copies were made from
    const char *data = nullptr;    // and its block
    long count = 0;                // of this many entries
    long size = 0;                 // bytes of an entry
    int depth = 0;                 // bisection steps copied
    char *nodes = nullptr;         // node k (1 .. 2^depth - 1) at k * size
};

// The steps copied for an index of n entries: enough that the bisection
// left after them reads a stretch of a few cache lines; 0 (no level) for
// an index small enough to stay in the cache whole.
int search_level_depth(long n);

// A level of `depth` steps over dbindex's entries as they are now (depth 0:
// one with no nodes, which a search walks past); freed with
// free_search_level.
SearchLevel *make_search_level(const Dbindex *dbindex, int depth);
void free_search_level(SearchLevel *level);

// The level to search dbindex with: its own, made now when it has none and
// its size calls for one; nullptr when it is too small or its level was
// made from other entries than it holds.
const SearchLevel *search_level_of(Dbindex *dbindex);

// Releases dbindex's level, after its entries changed.
void drop_search_level(Dbindex *dbindex);

// Whether level was made from dbindex's entries as they stand.
inline bool level_fits(const SearchLevel *level, const Dbindex *dbindex) {
    const Tbl *entries = dbindex->index;
    return entries && level->entries == entries && level->data == entries->data && level->count == entries->count &&
           level->size == entries->size;
}

// Walks the level's steps for a key, narrowing [*lo, *hi) (all of the index
// at the start) as the bisection does: cmp(entry) compares the key with an
// entry.  Unique searches stop at an equal entry, its position in *hit,
// and return true; the others go on to the left of it.
template <typename Compare>
bool descend_level(const SearchLevel *level, int unique, Compare cmp, long *lo, long *hi, long *hit) {
    const char *nodes = level->nodes;
    const long size = level->size;
    const long end = 1L << level->depth;
    long k = 1;
    for (int d = 0; d < level->depth && *lo < *hi; d++) {
        // The eight nodes three steps down lie side by side.
        if (8 * k < end) {
            const char *ahead = nodes + 8 * k * size;
            for (long b = 0; b < 8 * size; b += 64) __builtin_prefetch(ahead + b);
        }
        const long mid = *lo + (*hi - *lo) / 2;
        const int c = cmp(nodes + k * size);
        if (unique && c == 0) {
            *hit = mid;
            return true;
        }
        // Equal keys go left in a search for the first of them.
        const bool right = c > 0;
        if (right) *lo = mid + 1;
        else *hi = mid;
        k = 2 * k + (right ? 1 : 0);
    }
    return false;
}

// search_index with the given level (nullptr: the bisection alone).
int search_with_level(const Dbindex *dbindex, const SearchLevel *level, Dbjig *jig, const char *key, int unique,
                      long *ns, long *ne);

}  // namespace lg_keys
