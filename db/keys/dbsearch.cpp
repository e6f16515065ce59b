// Searching an index for the key of one record: bisection by the order of
// dbcmp_search (plain keys by a plan made once per search), with the
// searcher's jig carried in a private copy of the index header, never
// stored in the shared index, so that searches from many threads with
// different jigs do not meet.
#include "keys/p_sort.h"

namespace {

// Keys built on the stack are bounded: a larger jig is refused.
constexpr long kSearchKey = 2048;

using namespace lg_keys;

// The bisection is the host's ssearch, answering the same, with two
// changes that matter for large indexes searched once per row of a join:
// the entries the next step may read are fetched ahead, and the end of the
// stretch of equal entries is found by galloping from its start (which is
// close by and in the cache) instead of by a second bisection of the
// whole index.  cmp(i) compares the key with entry i.
template <typename Compare>
int bisect(const char *base, long size, long n, int unique, Compare cmp, long *ns, long *ne) {
    auto prefetch = [&](long lo, long hi) {
        if (lo < hi) __builtin_prefetch(base + (lo + (hi - lo) / 2) * size);
    };
    long lo = 0, hi = n;
    if (unique) {
        while (lo < hi) {
            const long mid = lo + (hi - lo) / 2;
            prefetch(lo, mid);
            prefetch(mid + 1, hi);
            const int c = cmp(mid);
            if (c == 0) {
                *ns = *ne = mid;
                return 1;
            }
            if (c < 0) hi = mid;
            else lo = mid + 1;
        }
        *ns = lo;
        *ne = lo - 1;
        return 0;
    }
    // The first entry not below the key.
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        prefetch(lo, mid);
        prefetch(mid + 1, hi);
        if (cmp(mid) > 0) lo = mid + 1;
        else hi = mid;
    }
    const long first = lo;
    // The first entry above it: gallop to bracket it, then bisect.
    long step = 1, below = first;  // entries before `below` are not above the key
    hi = n;
    while (below < n) {
        const long probe = below + step - 1 < n ? below + step - 1 : n - 1;
        if (cmp(probe) < 0) {
            hi = probe;
            break;
        }
        below = probe + 1;
        step *= 2;
    }
    lo = below;
    while (lo < hi) {
        const long mid = lo + (hi - lo) / 2;
        if (cmp(mid) >= 0) lo = mid + 1;
        else hi = mid;
    }
    *ns = first;
    *ne = lo - 1;
    return lo > first ? 1 : 0;
}

}  // namespace

namespace lg_keys {

int search_index(const Dbindex *dbindex, Dbjig *jig, const char *key, int unique, long *ns, long *ne) {
    const long size = dbindex->index_jig->size;
    const long n = dbindex->index->count;
    const char *base = dbindex->index->data;
    PlainStep plan[kPlainSteps];
    if (const long steps = search_plan(jig, dbindex->index_jig, plan)) {
        return bisect(base, size, n, unique,
                      [&](long i) { return plain_compare(plan, steps, key, base + i * size); }, ns, ne);
    }
    Dbindex view = *dbindex;
    view.search_jig = jig;
    return bisect(base, size, n, unique,
                  [&](long i) {
                      return dbcmp_search(const_cast<char *>(key), const_cast<char *>(base + i * size), &view);
                  },
                  ns, ne);
}

int exact_compare(const Dbindex *dbindex, Dbjig *jig, const char *key, const char *entry) {
    Dbindex view = *dbindex;
    view.search_jig = jig;
    return dbcmp(const_cast<char *>(key), const_cast<char *>(entry), &view);
}

}  // namespace lg_keys

extern "C" {

long dbsearch(Dbptr db, Dbjig *jig, Dbindex *dbindex, int unique, long *ns, long *ne) {
    if (!jig || !dbindex) {
        elog_log(0, "dbsearch needs a jig and an index\n");
        return dbINVALID;
    }
    if (jig->size > kSearchKey) {
        elog_log(0, "dbsearch: a key of %ld bytes is larger than the %ld bytes a search key may take\n", jig->size,
                 kSearchKey);
        return dbINVALID;
    }
    if (!lg_keys::comparable(jig, dbindex->index_jig)) {
        elog_log(0, "dbsearch: the keys searched for and the index's do not compare (text against number)\n");
        return dbINVALID;
    }
    alignas(8) char key[kSearchKey];
    dbmake_key(db, jig, key);
    return lg_keys::search_index(dbindex, jig, key, unique, ns, ne);
}

}  // extern "C"
