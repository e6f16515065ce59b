// Searching an index for the key of one record: bisection by dbcmp_search
// with the searcher's jig carried in a private copy of the index header,
// never stored in the shared index, so that searches from many threads
// with different jigs do not meet.
#include "keys/p_sort.h"

namespace {

// Keys built on the stack are bounded: a larger jig is refused.
constexpr long kSearchKey = 2048;

int search_compare(const void *key, const void *entry, void *dbindex) {
    return dbcmp_search(static_cast<char *>(const_cast<void *>(key)),
                        static_cast<char *>(const_cast<void *>(entry)), dbindex);
}

}  // namespace

namespace lg_keys {

int search_index(const Dbindex *dbindex, Dbjig *jig, const char *key, int unique, long *ns, long *ne) {
    Dbindex view = *dbindex;
    view.search_jig = jig;
    const Tbl *entries = dbindex->index;
    return ssearch(key, dbindex->index_jig->size, entries->data, entries->count, unique, search_compare, &view, ns,
                   ne);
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
