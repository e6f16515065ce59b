// Searching an index for the key of one record: bisection by the order of
// dbcmp_search (plain keys by a plan made once per search), with the
// searcher's jig carried in a private copy of the index header, never
// stored in the shared index, so that searches from many threads with
// different jigs do not meet.  The first steps of a large index's
// bisection read its search level (keys/search_level.h) instead of the
// entries.
#include "keys/p_sort.h"
#include "keys/search_level.h"

namespace {

// Keys built on the stack are bounded: a larger jig is refused.
constexpr long kSearchKey = 2048;

using namespace lg_keys;

// The bisection is the host's ssearch, answering the same, with two
// changes that matter for large indexes searched once per row of a join:
// the entries the next step may read are fetched ahead, and the end of the
// stretch of equal entries is found by galloping from its start (which is
// close by and in the cache) instead of by a second bisection of the
// whole index.  cmp(entry) compares the key with an entry.  A level's
// steps, when there is one, come first.
template <typename Compare>
int bisect(const SearchLevel *level, const char *base, long size, long n, int unique, Compare entry_cmp, long *ns,
           long *ne) {
    auto cmp = [&](long i) { return entry_cmp(base + i * size); };
    auto prefetch = [&](long lo, long hi) {
        if (lo < hi) __builtin_prefetch(base + (lo + (hi - lo) / 2) * size);
    };
    long lo = 0, hi = n;
    if (level) {
        long hit = -1;
        if (descend_level(level, unique, entry_cmp, &lo, &hi, &hit)) {
            *ns = *ne = hit;
            return 1;
        }
        // The few lines of the stretch left, fetched at once rather than
        // one miss after another as the bisection reaches them.
        const char *from = base + lo * size, *to = base + hi * size;
        if (to - from <= 16 * 64)
            for (const char *p = from; p < to; p += 64) __builtin_prefetch(p);
    }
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

int search_with_level(const Dbindex *dbindex, const SearchLevel *level, Dbjig *jig, const char *key, int unique,
                      long *ns, long *ne) {
    const long size = dbindex->index_jig->size;
    const long n = dbindex->index->count;
    const char *base = dbindex->index->data;
    PlainStep plan[kPlainSteps];
    if (const long steps = search_plan(jig, dbindex->index_jig, plan)) {
        return bisect(level, base, size, n, unique,
                      [&](const char *entry) { return plain_compare(plan, steps, key, entry); }, ns, ne);
    }
    Dbindex view = *dbindex;
    view.search_jig = jig;
    view.search_level = nullptr;  // a copy must never drop the shared one
    return bisect(level, base, size, n, unique,
                  [&](const char *entry) {
                      return dbcmp_search(const_cast<char *>(key), const_cast<char *>(entry), &view);
                  },
                  ns, ne);
}

int search_index(const Dbindex *dbindex, Dbjig *jig, const char *key, int unique, long *ns, long *ne) {
    // The level is a cache of the entries: making it changes nothing a
    // caller of a const index sees.
    const SearchLevel *level = search_level_of(const_cast<Dbindex *>(dbindex));
    return search_with_level(dbindex, level, jig, key, unique, ns, ne);
}

int exact_compare(const Dbindex *dbindex, Dbjig *jig, const char *key, const char *entry) {
    Dbindex view = *dbindex;
    view.search_jig = jig;
    view.search_level = nullptr;  // a copy must never drop the shared one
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
